# Builds the trace reader's fuzzer natively (libFuzzer, ASan, UBSan) and runs
# it for SECONDS from the real traces in SEEDS, in WORK; fails on any crash,
# leak or undefined behaviour it finds. Reported as not run where no clang
# here has libFuzzer's runtime.
#   cmake -DSOURCES=a.cpp|b.cpp -DINCLUDES=dir|dir -DSEEDS=dir -DWORK=dir -DSECONDS=n -P RunFuzzer.cmake
string(REPLACE "|" ";" SOURCES "${SOURCES}")
string(REPLACE "|" ";" INCLUDES "${INCLUDES}")
list(TRANSFORM INCLUDES PREPEND -I)
file(MAKE_DIRECTORY ${WORK}/corpus)
set(fuzzer ${WORK}/trace-reader-fuzzer)
# vornel.h's Windows calling convention and linkage mean nothing natively.
set(flags -std=c++17 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined
    -D__cdecl= "-D__declspec(x)=" ${INCLUDES})
set(built FALSE)
foreach(compiler clang++-19 clang++)
    find_program(found_${compiler} ${compiler})
    if(NOT found_${compiler})
        continue()
    endif()
    execute_process(COMMAND ${found_${compiler}} ${flags} ${SOURCES} -o ${fuzzer}
        RESULT_VARIABLE status ERROR_VARIABLE errors)
    if(status EQUAL 0)
        set(built TRUE)
        message(STATUS "fuzzer built by ${compiler}")
        break()
    endif()
    message(STATUS "${compiler} cannot build the fuzzer: ${errors}")
endforeach()
if(NOT built)
    message("not run: no clang here has libFuzzer's runtime (libclang-rt-19-dev)")
    return()
endif()
# An input that fails is kept in WORK, named by libFuzzer, to be run again.
execute_process(COMMAND ${fuzzer} -max_total_time=${SECONDS} -timeout=10 -rss_limit_mb=2048 -print_final_stats=1
        -artifact_prefix=${WORK}/ ${WORK}/corpus ${SEEDS}
    RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
string(REGEX MATCH "stat::number_of_executed_units: *[0-9]+" runs "${output}")
string(REGEX MATCH "cov: [0-9]+ ft: [0-9]+" coverage "${output}")
message(STATUS "${runs}; ${coverage}")
if(NOT status EQUAL 0)
    message(FATAL_ERROR "the fuzzer found a fault:\n${output}")
endif()
