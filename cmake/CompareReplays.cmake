# Round logs recorded by this build's pellora-sim replay to their rounds' totals with the
# reference build's pellora-replay, and the reference's logs replay so with this build's.
#   cmake -DSIM=... -DREPLAY=... [-DEMULATOR=prog|args] -DREFERENCE_SIM=... -DREFERENCE_REPLAY=...
#         -DASSETS=dir -DARGS=a|b|c -DWORK=dir -P CompareReplays.cmake
# The two builds differ in processor, compiler or options; a replay's result must not.
cmake_minimum_required(VERSION 3.16)
foreach(var SIM REPLAY REFERENCE_SIM REFERENCE_REPLAY ASSETS ARGS WORK)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "CompareReplays: ${var} is not set")
  endif()
endforeach()
string(REPLACE "|" ";" ARGS "${ARGS}")
string(REPLACE "|" ";" EMULATOR "${EMULATOR}")
list(JOIN ARGS " " args_text)
file(REMOVE_RECURSE ${WORK})

# Plays with one build's pellora-sim (recording into DIR) and replays every log with the other
# build's pellora-replay; the totals must be the rounds' own, in order.
function(record_and_replay dir sim replay)
  list(JOIN sim " " sim_text)
  list(JOIN replay " " replay_text)
  execute_process(COMMAND ${sim} --assets ${ASSETS} --round-log ${dir} ${ARGS}
    OUTPUT_VARIABLE lines ERROR_VARIABLE errors RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${sim_text} ${args_text} ended with ${status}:\n${errors}")
  endif()
  string(REGEX MATCHALL "\"round\":[0-9]+,\"total\":[0-9]+" rounds "${lines}")
  file(GLOB logs ${dir}/*.log)
  list(SORT logs)
  list(LENGTH rounds n)
  list(LENGTH logs m)
  if(n EQUAL 0 OR NOT n EQUAL m)
    message(FATAL_ERROR "${sim_text} ${args_text}: ${n} rounds but ${m} round logs in ${dir}")
  endif()
  foreach(round log IN ZIP_LISTS rounds logs)
    string(REGEX REPLACE ".*\"total\":" "" total "${round}")
    execute_process(COMMAND ${replay} ${log} OUTPUT_VARIABLE verdict ERROR_VARIABLE errors RESULT_VARIABLE status)
    if(NOT status EQUAL 0 OR NOT verdict MATCHES "\"ok\":true.*\"total\":${total}[,}]")
      message(FATAL_ERROR "${log} (round total ${total}, recorded by ${sim_text} ${args_text}) replays with "
        "${replay_text} to:\n${verdict}${errors}")
    endif()
  endforeach()
  set(replayed ${n} PARENT_SCOPE)
endfunction()

record_and_replay(${WORK}/this "${EMULATOR};${SIM}" ${REFERENCE_REPLAY})
record_and_replay(${WORK}/reference ${REFERENCE_SIM} "${EMULATOR};${REPLAY}")
message(STATUS "${replayed} rounds recorded by either build replay to their totals on the other")
