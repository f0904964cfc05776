# The seal of the bundle: MANIFEST (the SHA-256 of every file, folder and link in the bundle)
# and MANIFEST.sig (its Ed25519 signature), written by tools/seal after every build, and the
# public key compiled into the engine library (RAVLO_SEAL_PUBLIC_KEY_SOURCE), which the
# application checks the bundle against before it runs the engine.
#
# RAVLO_SEAL_KEY names the private key (PEM) that signs; when empty, a development key is
# made once in the build folder (seal/development-key.pem, never committed). The public key
# is read from it at configure time, so changing the key re-runs the configure step.
#
# Targets that write into the bundle after it is built can order themselves before the seal
# with set_property(GLOBAL APPEND PROPERTY RAVLO_BUNDLE_TARGETS <target>); the application
# and the engine ("ravlo", "ravlo-helper") are waited for without that.

find_package(OpenSSL 3 REQUIRED COMPONENTS Crypto)
find_program(RAVLO_OPENSSL openssl REQUIRED)

set(RAVLO_SEAL_KEY "" CACHE FILEPATH "Ed25519 private key (PEM) that signs the bundle; empty makes a development key in the build folder")

set(RAVLO_SEAL_DIR ${CMAKE_BINARY_DIR}/seal)
file(MAKE_DIRECTORY ${RAVLO_SEAL_DIR})
if(RAVLO_SEAL_KEY)
  set(RAVLO_SEAL_KEY_FILE ${RAVLO_SEAL_KEY})
else()
  set(RAVLO_SEAL_KEY_FILE ${RAVLO_SEAL_DIR}/development-key.pem)
  if(NOT EXISTS ${RAVLO_SEAL_KEY_FILE})
    execute_process(
      COMMAND ${RAVLO_OPENSSL} genpkey -algorithm ed25519 -out ${RAVLO_SEAL_KEY_FILE}
      RESULT_VARIABLE _seal_result ERROR_VARIABLE _seal_error)
    if(NOT _seal_result EQUAL 0)
      message(FATAL_ERROR "Could not make the development signing key: ${_seal_error}")
    endif()
    file(CHMOD ${RAVLO_SEAL_KEY_FILE} PERMISSIONS OWNER_READ OWNER_WRITE)
  endif()
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${RAVLO_SEAL_KEY_FILE})

# The public key as DER SubjectPublicKeyInfo: a 12-byte header, then the 32 bytes of the key.
set(_seal_public_der ${RAVLO_SEAL_DIR}/public-key.der)
execute_process(
  COMMAND ${RAVLO_OPENSSL} pkey -in ${RAVLO_SEAL_KEY_FILE} -pubout -outform DER -out ${_seal_public_der}
  RESULT_VARIABLE _seal_result ERROR_VARIABLE _seal_error)
if(NOT _seal_result EQUAL 0)
  message(FATAL_ERROR "Could not read the public half of ${RAVLO_SEAL_KEY_FILE}: ${_seal_error}")
endif()
file(READ ${_seal_public_der} _seal_public_hex HEX)
string(LENGTH "${_seal_public_hex}" _seal_public_length)
if(NOT _seal_public_length EQUAL 88 OR NOT _seal_public_hex MATCHES "^302a300506032b6570032100")
  message(FATAL_ERROR "${RAVLO_SEAL_KEY_FILE} is no Ed25519 private key")
endif()
string(SUBSTRING "${_seal_public_hex}" 24 64 _seal_public_hex)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," _seal_public_bytes "${_seal_public_hex}")
set(RAVLO_SEAL_PUBLIC_KEY_SOURCE ${RAVLO_SEAL_DIR}/SealPublicKey.cpp)
file(CONFIGURE OUTPUT ${RAVLO_SEAL_PUBLIC_KEY_SOURCE} CONTENT
"// Made by cmake/RavloSeal.cmake from the build's signing key; do not edit.
extern \"C\" const unsigned char ravlo_seal_public_key[32];
const unsigned char ravlo_seal_public_key[32] = {@_seal_public_bytes@};
" @ONLY)

# The sealing step, made once every target is known (at the end of the top-level directory).
# A custom target is always out of date, so the bundle is sealed again on every build.
function(ravlo_add_seal_target)
  add_custom_target(ravlo_seal ALL
    COMMAND ravlo-seal --key ${RAVLO_SEAL_KEY_FILE} ${RAVLO_BUNDLE_DIR}
    COMMENT "Sealing the bundle"
    VERBATIM)
  get_property(_extra GLOBAL PROPERTY RAVLO_BUNDLE_TARGETS)
  foreach(_target IN ITEMS ravlo ravlo-helper ${_extra})
    if(TARGET ${_target})
      add_dependencies(ravlo_seal ${_target})
    endif()
  endforeach()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL ravlo_add_seal_target)
