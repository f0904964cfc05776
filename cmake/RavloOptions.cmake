# Build options: warnings, sanitizers, and the settings written into resources/info.json.

set(RAVLO_DEPS "$ENV{RAVLO_DEPS}" CACHE PATH "Folder with the unpacked npm dependencies (scripts/setup)")
if(NOT RAVLO_DEPS)
  set(RAVLO_DEPS /opt/ravlo-deps CACHE PATH "" FORCE)
endif()

set(RAVLO_SANITIZE "" CACHE STRING "Sanitizers to build with: empty, 'address;undefined' or 'thread'")

set(RAVLO_EDITION "standard" CACHE STRING "Edition written to info.json: standard or enterprise")
set(RAVLO_TIER "" CACHE STRING "Tier written to info.json (for example small); empty leaves the key out")
set(RAVLO_BUILD_CONFIGURATION "" CACHE STRING "Build configuration written to info.json; empty uses the CMake build type, lower-cased")
set(RAVLO_ANALYTICS_KEY "" CACHE STRING "Analytics API key written to info.json; empty leaves the key out")
set(RAVLO_ANALYTICS_HOST "" CACHE STRING "Analytics host written to info.json; empty leaves the key out")
set(RAVLO_ANALYTICS_DEFAULT_HOST "" CACHE STRING
  "Default ingestion address of the analytics service (https), used when no analytics host is set, written to info.json; empty leaves the key out")
set(RAVLO_ANALYTICS_PERSONAL_KEY_PREFIX "" CACHE STRING
  "Prefix of the analytics service's personal API keys, which are refused as the analytics key, written to info.json; empty leaves the key out and refuses none")
set(RAVLO_ANALYTICS_PROJECT_KEY_PREFIX "" CACHE STRING
  "Prefix of the analytics service's project keys, named when a personal key is refused, written to info.json; empty leaves the key out")
set(RAVLO_ACCOUNT_PROJECT_URL "" CACHE STRING
  "Address of the account service's project (https, no path) written to info.json; empty leaves the key out")
set(RAVLO_ACCOUNT_PUBLISHABLE_KEY "" CACHE STRING
  "Publishable key of the account service's project written to info.json; empty leaves the key out")
set(RAVLO_UPDATE_FEED_URL "" CACHE STRING
  "Address of the signed update feed (https) written to info.json; empty leaves the key out, and no update is checked")
set(RAVLO_UPDATE_PUBLIC_KEY "" CACHE STRING
  "Ed25519 public key the update feed is signed with (32 bytes as hex or base64) written to info.json; empty leaves the key out, and no update is checked")
set(RAVLO_BUILD_NUMBER "" CACHE STRING "Build number written to info.json; empty leaves the key out")
option(RAVLO_TEST_BUNDLE
  "Build the bundle for the test run (scripts/test): its application then trusts the certificate authorities a test names in RAVLO_TEST_CA_FILE. Never for a build that is shipped."
  OFF)
set(RAVLO_SUPPORT_ADDRESS "" CACHE STRING "Support e-mail address written to info.json; empty leaves the key out (Help then opens no mail)")

# The environment of the build's own tools that run while it builds (the ORT converter): in a
# sanitizer build they are instrumented too, and what the sanitizers leave to the tests' own
# settings must not fail the build (the converter's leaks, and at its exit ONNX Runtime's pool
# threads, which the thread sanitizer would report as a race; cmake/tsan-suppressions.txt).
set(RAVLO_TOOL_ENVIRONMENT ASAN_OPTIONS=detect_leaks=0
  TSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/cmake/tsan-suppressions.txt)

# Our own code builds with warnings on; third-party headers are included as system headers.
add_library(ravlo_warnings INTERFACE)
target_compile_options(ravlo_warnings INTERFACE -Wall -Wextra -Wpedantic -Wno-missing-field-initializers)

if(RAVLO_SANITIZE)
  list(JOIN RAVLO_SANITIZE "," _ravlo_sanitizers)
  add_compile_options(-fsanitize=${_ravlo_sanitizers} -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=${_ravlo_sanitizers})
  # Code that behaves otherwise under a sanitizer asks for it by these names, which GCC and
  # clang both get (each compiler has its own way of saying it otherwise).
  if("address" IN_LIST RAVLO_SANITIZE)
    add_compile_definitions(RAVLO_ADDRESS_SANITIZER=1)
  endif()
  if("thread" IN_LIST RAVLO_SANITIZE)
    add_compile_definitions(RAVLO_THREAD_SANITIZER=1)
  endif()
  # Clang's check of the function type behind an indirect call puts data before each function,
  # which its assembler cannot place for a coroutine's split-off parts ("Cannot represent a
  # difference across sections"). GCC has no such check, so clang leaves it out as well.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang" AND "undefined" IN_LIST RAVLO_SANITIZE)
    add_compile_options(-fno-sanitize=function)
  endif()
endif()
