# ravlo_add_test(NAME <name> LABELS <labels...> SOURCES <files...> LIBRARIES <targets...>
#                [NEEDS x11|dbus|atspi|keyring|pulse ...] [DEFINITIONS <defs...>] [LOCKS <names...>])
#
# One GoogleTest executable per area. LABELS are ctest labels (unit, platform, model, e2e).
# NEEDS names the services scripts/test must start for these tests; they become the
# labels "needs-<service>", which scripts/test reads before it runs ctest. LOCKS names shared
# things besides the display and the sound sink that the tests take turns with (a well-known
# name on the session bus, say): ctest runs no two tests holding the same lock at once.
# Each test compiles with the shared test headers (cmake/RavloPrecompiled.cmake); the target
# ravlo_unit_tests builds the executables labelled unit and what they depend on, and no more
# (scripts/test builds only that for the sanitizer run).
function(ravlo_add_test)
  cmake_parse_arguments(T "" "NAME" "LABELS;SOURCES;LIBRARIES;NEEDS;DEFINITIONS;LOCKS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBRARIES} ravlo_warnings GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${T_NAME} PRIVATE ${T_DEFINITIONS})
  set_property(GLOBAL APPEND PROPERTY RAVLO_PCH_TESTS ${T_NAME})
  if("unit" IN_LIST T_LABELS)
    set_property(GLOBAL APPEND PROPERTY RAVLO_UNIT_TESTS ${T_NAME})
  endif()
  set(labels ${T_LABELS})
  foreach(need IN LISTS T_NEEDS)
    list(APPEND labels needs-${need})
  endforeach()
  gtest_discover_tests(${T_NAME}
    DISCOVERY_MODE PRE_TEST
    TEST_LIST ${T_NAME}_TESTS
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
  # gtest_discover_tests drops the separators of a list-valued property, so the labels are set
  # by a script of our own that ctest reads after the discovered tests.
  # Tests that press keys on the shared display or play into the shared sound sink take
  # turns (ctest runs the others in parallel).
  set(locks ${T_LOCKS})
  foreach(shared IN ITEMS x11 pulse)
    if(shared IN_LIST T_NEEDS)
      list(APPEND locks ${shared})
    endif()
  endforeach()
  set(lock_property "")
  if(locks)
    set(lock_property " RESOURCE_LOCK \"${locks}\"")
  endif()
  set(label_script ${CMAKE_CURRENT_BINARY_DIR}/${T_NAME}_labels.cmake)
  file(WRITE ${label_script}
    "foreach(test IN LISTS ${T_NAME}_TESTS)\n"
    "  set_tests_properties(\"\${test}\" PROPERTIES LABELS \"${labels}\"${lock_property})\n"
    "endforeach()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${label_script})
endfunction()

# Made once every test is known (at the end of the top-level directory).
function(ravlo_add_unit_tests_target)
  get_property(tests GLOBAL PROPERTY RAVLO_UNIT_TESTS)
  add_custom_target(ravlo_unit_tests)
  if(tests)
    add_dependencies(ravlo_unit_tests ${tests})
  endif()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL ravlo_add_unit_tests_target)

include(GoogleTest)
