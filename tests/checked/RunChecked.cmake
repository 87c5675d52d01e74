# Runs PROGRAM (with ARGS) from its own directory, beside the checked build,
# and holds the reports in its log against EXPECTED: each "<rule> in
# <function>", the whole set and nothing more, whichever of the program's
# processes made them. EMULATOR runs it.
cmake_minimum_required(VERSION 3.20)
# Lists come with "|" for ";", which a test's command line would split on.
string(REPLACE "|" ";" EXPECTED "${EXPECTED}")
string(REPLACE "|" ";" ARGS "${ARGS}")
string(REPLACE "|" ";" EMULATOR "${EMULATOR}")
set(log ${PROGRAM}-Vornel.log)
file(REMOVE ${log})
get_filename_component(directory ${PROGRAM} DIRECTORY)
execute_process(COMMAND ${EMULATOR} ${PROGRAM} ${ARGS} WORKING_DIRECTORY ${directory} RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "${PROGRAM} failed: ${result}")
endif()

set(reports)
if(EXISTS ${log})
    file(STRINGS ${log} lines REGEX " Checked-")
    foreach(line IN LISTS lines)
        if(line MATCHES " Checked-([a-z-]+ in [A-Za-z_]+) on thread ")
            list(APPEND reports "${CMAKE_MATCH_1}")
        endif()
    endforeach()
endif()
list(REMOVE_DUPLICATES reports)
list(SORT reports)
list(SORT EXPECTED)
if(NOT "${reports}" STREQUAL "${EXPECTED}")
    message(FATAL_ERROR "The checked build reported:\n  ${reports}\nexpected:\n  ${EXPECTED}")
endif()
list(LENGTH reports count)
message(STATUS "${count} report(s), as expected")
