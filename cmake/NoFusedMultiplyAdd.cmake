# Fails when the arm64 program holds a fused multiply-add instruction (scalar or vector).
#   cmake -DOBJDUMP=aarch64-linux-gnu-objdump -DPROGRAM=... -P NoFusedMultiplyAdd.cmake
cmake_minimum_required(VERSION 3.16)
execute_process(COMMAND ${OBJDUMP} -d --no-show-raw-insn ${PROGRAM}
  OUTPUT_VARIABLE code RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} -d ${PROGRAM} ended with ${status}")
endif()
string(REGEX MATCHALL "[\t ](fmadd|fmsub|fnmadd|fnmsub|fmla|fmls)[\t ]" fused "${code}")
list(LENGTH fused n)
if(n GREATER 0)
  message(FATAL_ERROR "${PROGRAM}: ${n} fused multiply-add instructions (is -ffp-contract=off missing?)")
endif()
message(STATUS "no fused multiply-add in ${PROGRAM}")
