# Checks the dynamic symbols of libpellora.so: JNI_OnLoad and the activity's five natives are
# exported, and nothing but JNI_OnLoad and Java_* natives is.
# cmake -DNM=nm -DLIBRARY=path -P check_exports.cmake
cmake_policy(SET CMP0057 NEW)
execute_process(COMMAND ${NM} -D --defined-only ${LIBRARY} OUTPUT_VARIABLE out RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "nm failed on ${LIBRARY}")
endif()
string(REPLACE "\n" ";" lines "${out}")
set(names)
foreach(line ${lines})
  if(line MATCHES "^[0-9a-fA-F]* *([A-Za-z]) (.+)$")
    set(type "${CMAKE_MATCH_1}")
    set(name "${CMAKE_MATCH_2}")
    list(APPEND names "${name}")
    if(NOT name MATCHES "^(JNI_OnLoad|Java_.+)$")
      message(SEND_ERROR "exported but not part of the JNI surface: ${name}")
    elseif(NOT type STREQUAL "T")
      message(SEND_ERROR "${name} is not a function (type ${type})")
    endif()
  endif()
endforeach()
foreach(required JNI_OnLoad
    Java_jp_brindlewick_larkspur_larkspur_init
    Java_jp_brindlewick_larkspur_larkspur_matchingFinish
    Java_jp_brindlewick_larkspur_larkspur_packet
    Java_jp_brindlewick_larkspur_larkspur_disconnect
    Java_jp_brindlewick_larkspur_larkspur_test_array
    Java_net_brindlewick_Pellora_GameRenderer_nativeSurfaceCreated)
  if(NOT required IN_LIST names)
    message(SEND_ERROR "${LIBRARY} does not export ${required}")
  endif()
endforeach()
list(LENGTH names count)
message(STATUS "${count} exported functions checked")
