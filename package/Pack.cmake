# Packs the folder TOP/NAME into ZIP, the same bytes from the same files
# wherever and whenever it runs: entries in sorted order, each file's time
# set to EPOCH (the commit's) and written as UTC, no directory entries and
# none of the extra fields that would carry access times or owners.
cmake_minimum_required(VERSION 3.20)
find_program(ZIP_PROGRAM zip REQUIRED)
file(GLOB_RECURSE files RELATIVE ${TOP} ${TOP}/${NAME}/*)
list(SORT files)
list(JOIN files "\n" listing)
set(list_file ${ZIP}.files)
file(WRITE ${list_file} "${listing}\n")
if(NOT EPOCH STREQUAL "")
    execute_process(COMMAND touch -h -d @${EPOCH} ${files} WORKING_DIRECTORY ${TOP} COMMAND_ERROR_IS_FATAL ANY)
endif()
file(REMOVE ${ZIP})
execute_process(COMMAND ${CMAKE_COMMAND} -E env TZ=UTC ${ZIP_PROGRAM} -q -X -D -@ ${ZIP}
    INPUT_FILE ${list_file} WORKING_DIRECTORY ${TOP} COMMAND_ERROR_IS_FATAL ANY)
file(REMOVE ${list_file})
