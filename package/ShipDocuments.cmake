# The documents as the kit ships them: each a copy of the repository's, but
# for the lines that only tell the repository's document check how a block
# is kept true (<!-- run by ... -->, <!-- lines of ... -->), which a kit
# user reading them in a text editor has no use for.
# Usage: cmake -DFROM=docs -DTO=stage/docs -P ShipDocuments.cmake
file(REMOVE_RECURSE ${TO})
file(GLOB_RECURSE documents RELATIVE ${FROM} ${FROM}/*)
foreach(document IN LISTS documents)
    if(document MATCHES "\\.md$")
        file(READ ${FROM}/${document} text)
        string(REGEX REPLACE "\n<!-- [^\n]* -->\n" "\n" text "${text}")
        file(WRITE ${TO}/${document} "${text}")
    else()
        configure_file(${FROM}/${document} ${TO}/${document} COPYONLY)
    endif()
endforeach()
