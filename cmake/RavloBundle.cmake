# The install folder layout, written into build/bundle/ so that the application runs from the
# build tree: the executables at the top, then engine/, models/ and resources/.
set(RAVLO_BUNDLE_DIR ${CMAKE_BINARY_DIR}/bundle)
file(MAKE_DIRECTORY ${RAVLO_BUNDLE_DIR} ${RAVLO_BUNDLE_DIR}/engine ${RAVLO_BUNDLE_DIR}/resources ${RAVLO_BUNDLE_DIR}/models)

# Puts an executable target at the top of the bundle; the seal is made after it is built.
function(ravlo_bundle_executable target)
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${RAVLO_BUNDLE_DIR})
  set_property(GLOBAL APPEND PROPERTY RAVLO_BUNDLE_TARGETS ${target})
endfunction()
