# ravlo_add_test(NAME <name> LABELS <labels...> SOURCES <files...> LIBRARIES <targets...>
#                [NEEDS x11|dbus|atspi|keyring|pulse ...] [DEFINITIONS <defs...>])
#
# One GoogleTest executable per area. LABELS are ctest labels (unit, platform, model, e2e).
# NEEDS names the services scripts/test must start for these tests; they become the
# labels "needs-<service>", which scripts/test reads before it runs ctest.
function(ravlo_add_test)
  cmake_parse_arguments(T "" "NAME" "LABELS;SOURCES;LIBRARIES;NEEDS;DEFINITIONS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBRARIES} ravlo_warnings GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${T_NAME} PRIVATE ${T_DEFINITIONS})
  set(labels ${T_LABELS})
  foreach(need IN LISTS T_NEEDS)
    list(APPEND labels needs-${need})
  endforeach()
  gtest_discover_tests(${T_NAME}
    DISCOVERY_MODE PRE_TEST
    PROPERTIES LABELS "${labels}" ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()

include(GoogleTest)
