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

# x64 under bookworm's Wine 8 runs without Linux's address randomization,
# which now and then puts the loader's heap where Windows' shared user data
# must go (cmake/wine-run.sh); so does the program the launcher starts.
if(EDITION STREQUAL x64 AND NOT "$ENV{VORNEL_WINE}" STREQUAL 10)
    execute_process(COMMAND ${emulator} ${PROGRAM} personality RESULT_VARIABLE result
        OUTPUT_VARIABLE personality ERROR_VARIABLE errors OUTPUT_STRIP_TRAILING_WHITESPACE TIMEOUT 60)
    if(NOT result STREQUAL 0 OR NOT personality MATCHES "^[0-9a-f]+$")
        message(FATAL_ERROR "the program could not read its personality (status ${result})\n${errors}")
    endif()
    math(EXPR fixed_layout "0x${personality} & 0x0040000")  # ADDR_NO_RANDOMIZE
    if(fixed_layout EQUAL 0)
        message(FATAL_ERROR "the program runs with address randomization (personality ${personality})")
    endif()
endif()
message("every program ended as it should")
