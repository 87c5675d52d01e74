# Writes OUTPUT, a header that holds each of FILES (a |-separated list of
# NAME=PATH) as a constant string NAME: the pages' style and script, kept as
# files of their own for editors and linters, built into the tools.
cmake_minimum_required(VERSION 3.20)
string(REPLACE "|" ";" files "${FILES}")
set(header "#pragma once\n// Made at build time from the page assets beside the sources; edit those.\n")
foreach(entry IN LISTS files)
    string(REGEX MATCH "^([^=]+)=(.*)$" matched "${entry}")
    set(name "${CMAKE_MATCH_1}")
    set(path "${CMAKE_MATCH_2}")
    file(READ "${path}" text)
    string(FIND "${text}" ")embedded\"" end)
    if(NOT end EQUAL -1)
        message(FATAL_ERROR "${path} holds the raw string's end")
    endif()
    string(APPEND header "inline constexpr const char ${name}[] = R\"embedded(${text})embedded\";\n")
endforeach()
file(WRITE "${OUTPUT}.new" "${header}")
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
