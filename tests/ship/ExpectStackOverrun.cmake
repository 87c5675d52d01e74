# Runs PROGRAM under EMULATOR (a |-separated list) and expects it to be
# ended by its stack protection: the fast-fail status of a stack overrun.
cmake_minimum_required(VERSION 3.20)
string(REPLACE "|" ";" emulator "${EMULATOR}")
execute_process(COMMAND ${emulator} ${PROGRAM} RESULT_VARIABLE result OUTPUT_QUIET ERROR_QUIET)
# Wine passes the low byte of the exit code on as the process's status.
if(NOT result EQUAL 9)
    message(FATAL_ERROR "expected the overrun to end the program with 0xC0000409, got exit status ${result}")
endif()
message("the overrun ended the program (0xC0000409)")
