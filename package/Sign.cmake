# Signs every PE below STAGE with Authenticode (SHA-256), when the builder
# names a certificate: SIGN_CERT and SIGN_KEY (PEM), or SIGN_CERT alone
# (PKCS#12, with SIGN_PASSWORD if it has one). SIGN_TIME, seconds since
# 1970, fixes the signing time, so that a signed kit is reproducible too;
# SIGN_TIMESTAMP_URL adds a countersignature from that timestamp server.
# Without SIGN_CERT the kit stays unsigned.
cmake_minimum_required(VERSION 3.20)
set(cert "$ENV{SIGN_CERT}")
if(cert STREQUAL "")
    return()
endif()
find_program(OSSLSIGNCODE osslsigncode REQUIRED)
if(NOT "$ENV{SIGN_KEY}" STREQUAL "")
    set(credentials -certs "${cert}" -key "$ENV{SIGN_KEY}")
else()
    set(credentials -pkcs12 "${cert}")
endif()
if(NOT "$ENV{SIGN_PASSWORD}" STREQUAL "")
    list(APPEND credentials -pass "$ENV{SIGN_PASSWORD}")
endif()
if(NOT "$ENV{SIGN_TIME}" STREQUAL "")
    list(APPEND credentials -time "$ENV{SIGN_TIME}")
endif()
if(NOT "$ENV{SIGN_TIMESTAMP_URL}" STREQUAL "")
    list(APPEND credentials -ts "$ENV{SIGN_TIMESTAMP_URL}")
endif()

file(GLOB_RECURSE images LIST_DIRECTORIES false ${STAGE}/*.dll ${STAGE}/*.DLL ${STAGE}/*.exe)
list(REMOVE_DUPLICATES images)
list(SORT images)
foreach(image IN LISTS images)
    execute_process(COMMAND ${OSSLSIGNCODE} sign ${credentials} -h sha256 -n Vornel -in ${image} -out ${image}.signed
        OUTPUT_QUIET RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
        file(REMOVE ${image}.signed)
        message(FATAL_ERROR "could not sign ${image}")
    endif()
    file(RENAME ${image}.signed ${image})
endforeach()
list(LENGTH images count)
message(STATUS "Signed ${count} images with ${cert}")
