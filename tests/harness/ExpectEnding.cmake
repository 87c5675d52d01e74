# Runs PROGRAM under EMULATOR (a |-separated list) as the suite runs every
# test program, once per row of how it must end: its Windows exit status is
# what reaches CTest, and a crash ends it at once, with its exception's
# status, and no debugger is started (a debugger can hang the program).
cmake_minimum_required(VERSION 3.20)
string(REPLACE "|" ";" emulator "${EMULATOR}")
# argument | expected status (Wine passes the exit code's low byte on)
set(rows
    "0|0"
    "7|7"
    "300|44"
    "crash|5")
foreach(row IN LISTS rows)
    string(REPLACE "|" ";" row "${row}")
    list(GET row 0 argument)
    list(GET row 1 expected)
    execute_process(COMMAND ${emulator} ${PROGRAM} ${argument} RESULT_VARIABLE result
        OUTPUT_VARIABLE output ERROR_VARIABLE output TIMEOUT 60)
    if(NOT result STREQUAL expected)
        message(FATAL_ERROR "'${argument}': expected exit status ${expected}, got ${result}\n${output}")
    endif()
    # What Wine's debugger prints when it is started on a crash.
    if(output MATCHES "Unhandled exception:|Backtrace:|Register dump:")
        message(FATAL_ERROR "'${argument}': a debugger was started on the crash\n${output}")
    endif()
endforeach()
message("every program ended as it should")
