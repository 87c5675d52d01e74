# Packs the folder TOP/NAME into ZIP, the same bytes from the same files
# wherever and whenever it runs: entries in sorted order, each with the time
# SOURCE_DATE_EPOCH gives (the commit's), written as UTC.
cmake_minimum_required(VERSION 3.20)
file(GLOB_RECURSE files RELATIVE ${TOP} ${TOP}/${NAME}/*)
list(SORT files)
list(JOIN files "\n" listing)
set(list_file ${ZIP}.files)
file(WRITE ${list_file} "${listing}\n")
if(DEFINED EPOCH AND NOT EPOCH STREQUAL "")
    set(ENV{SOURCE_DATE_EPOCH} ${EPOCH})
endif()
string(TIMESTAMP mtime "%Y-%m-%d %H:%M:%S UTC" UTC)
file(REMOVE ${ZIP})
execute_process(COMMAND ${CMAKE_COMMAND} -E env TZ=UTC
        ${CMAKE_COMMAND} -E tar cf ${ZIP} --format=zip --mtime=${mtime} --files-from=${list_file}
    WORKING_DIRECTORY ${TOP} COMMAND_ERROR_IS_FATAL ANY)
file(REMOVE ${list_file})
