# Signs a copy of EDITION's part of the staged kit (KIT) as a vendor would,
# with make dist's own signing script (SIGN) and a throwaway CA and
# code-signing certificate made here, in both forms the script takes: PEM
# certificate and key, and a password-protected PKCS#12 file. Then every PE
# must verify against the CA, one flipped byte must break a signature, a
# fixed signing time must give the same bytes twice, and the signed library
# must still run the demo under EMULATOR (a |-separated list).
cmake_minimum_required(VERSION 3.20)
if(NOT EXISTS "${KIT}/bin/${EDITION}")
    message("not run: no kit staged at ${KIT}; make dist stages it")
    return()
endif()
find_program(OPENSSL openssl REQUIRED)
find_program(OSSLSIGNCODE osslsigncode REQUIRED)

include(${CMAKE_CURRENT_LIST_DIR}/../support/Commands.cmake)

file(REMOVE_RECURSE "${WORK}")
set(pki "${WORK}/pki")
file(MAKE_DIRECTORY "${pki}")
file(WRITE "${pki}/signer.ext" "basicConstraints=CA:FALSE\nkeyUsage=digitalSignature\nextendedKeyUsage=codeSigning\n")
step(${OPENSSL} req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Vornel Test CA"
    -keyout "${pki}/ca.key" -out "${pki}/ca.pem")
step(${OPENSSL} req -newkey rsa:2048 -nodes -subj "/CN=Vornel Test Signer"
    -keyout "${pki}/signer.key" -out "${pki}/signer.csr")
step(${OPENSSL} x509 -req -in "${pki}/signer.csr" -CA "${pki}/ca.pem" -CAkey "${pki}/ca.key" -CAcreateserial
    -days 1 -extfile "${pki}/signer.ext" -out "${pki}/signer.pem")
step(${OPENSSL} pkcs12 -export -inkey "${pki}/signer.key" -in "${pki}/signer.pem" -passout pass:kit
    -out "${pki}/signer.p12")
string(TIMESTAMP now "%s" UTC)

# Signs a fresh copy of the edition's binaries and demo into WORK/NAME with
# the environment ENV (NAME=value items); returns its PEs in `images`.
function(sign_copy name)
    set(copy "${WORK}/${name}")
    file(COPY "${KIT}/bin/${EDITION}/" DESTINATION "${copy}/bin")
    file(COPY "${KIT}/demo/${EDITION}/" DESTINATION "${copy}/demo")
    step(${CMAKE_COMMAND} -E env ${ARGN} SIGN_TIME=${now} ${CMAKE_COMMAND} -DSTAGE=${copy} -P ${SIGN})
    file(GLOB_RECURSE found LIST_DIRECTORIES false "${copy}/*.dll" "${copy}/*.DLL" "${copy}/*.exe")
    list(REMOVE_DUPLICATES found)
    set(images ${found} PARENT_SCOPE)
endfunction()

function(verifies image result_variable)
    execute_process(COMMAND ${OSSLSIGNCODE} verify -CAfile "${pki}/ca.pem" -in "${image}"
        RESULT_VARIABLE result OUTPUT_QUIET ERROR_QUIET)
    if(result EQUAL 0)
        set(${result_variable} TRUE PARENT_SCOPE)
    else()
        set(${result_variable} FALSE PARENT_SCOPE)
    endif()
endfunction()

set(failures "")
foreach(form pem pkcs12)
    if(form STREQUAL pem)
        sign_copy(${form} SIGN_CERT=${pki}/signer.pem SIGN_KEY=${pki}/signer.key)
    else()
        sign_copy(${form} SIGN_CERT=${pki}/signer.p12 SIGN_PASSWORD=kit)
    endif()
    list(LENGTH images count)
    if(count LESS 7)
        string(APPEND failures "${form}: only ${count} PEs to sign\n")
    endif()
    foreach(image IN LISTS images)
        verifies("${image}" ok)
        if(NOT ok)
            string(APPEND failures "${form}: ${image} does not verify against the CA\n")
        endif()
    endforeach()
endforeach()

# One flipped byte in the code of a signed library breaks its signature.
set(tampered "${WORK}/tampered-Vornel.dll")
file(COPY_FILE "${WORK}/pem/bin/Vornel.dll" "${tampered}")
# Offset 1024: past the headers, in the first section, which the signature
# covers. (A script of its own: CMake would split a command at semicolons.)
file(WRITE "${WORK}/flip.pl" "open(F, '+<', \$ARGV[0]) or die; binmode F; seek F, 1024, 0; read F, \$b, 1;
seek F, 1024, 0; print F chr(ord(\$b) ^ 0xFF); close F or die;\n")
step(perl "${WORK}/flip.pl" "${tampered}")
verifies("${tampered}" ok)
if(ok)
    string(APPEND failures "a flipped byte at offset 1024 of Vornel.dll still verifies\n")
endif()

# The same certificate and time sign to the same bytes.
sign_copy(pem-again SIGN_CERT=${pki}/signer.pem SIGN_KEY=${pki}/signer.key)
file(SHA256 "${WORK}/pem/bin/Vornel.dll" first)
file(SHA256 "${WORK}/pem-again/bin/Vornel.dll" second)
if(NOT first STREQUAL second)
    string(APPEND failures "signing twice at one fixed time gave different bytes\n")
endif()

if(NOT failures STREQUAL "")
    message(FATAL_ERROR "${failures}")
endif()

# The signed library, beside the demo and the simulated backend, still runs it.
string(REPLACE "|" ";" emulator "${EMULATOR}")
step(${emulator} "${WORK}/pem/demo/VornelDemo.exe")
message("signed, verified, tamper-evident and reproducible; the signed demo ran")
