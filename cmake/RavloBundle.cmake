# The install folder layout, written into build/bundle/ so that the application runs from the
# build tree: the executables at the top, then engine/, models/ and resources/.
set(RAVLO_BUNDLE_DIR ${CMAKE_BINARY_DIR}/bundle)
file(MAKE_DIRECTORY ${RAVLO_BUNDLE_DIR} ${RAVLO_BUNDLE_DIR}/engine ${RAVLO_BUNDLE_DIR}/resources ${RAVLO_BUNDLE_DIR}/models)

# Puts an executable target at the top of the bundle; the seal is made after it is built. The
# bundle is what an install ships, so its executables are RAVLO_SHIPPED: they link the forms of
# the test hooks that ignore the tests' settings (the certificate authorities of
# app/services/net/TestAuthorities.h), unless the build is made for the test run.
function(ravlo_bundle_executable target)
  if(RAVLO_TEST_BUNDLE)
    set(shipped OFF)
  else()
    set(shipped ON)
  endif()
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${RAVLO_BUNDLE_DIR} RAVLO_SHIPPED ${shipped})
  set_property(GLOBAL APPEND PROPERTY RAVLO_BUNDLE_TARGETS ${target})
endfunction()
