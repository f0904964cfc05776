# ravlo_add_test(NAME <executable> LABELS <labels...> SOURCES <files...> LIBRARIES <targets...>
#                [NEEDS x11|dbus|atspi|keyring|pulse|tray ...] [LOCKS <names...>]
#                [DEFINITIONS <defs...>] [PROGRAMS <targets...>] [ALONE <files...>])
#
# Adds an area's tests to a GoogleTest executable. Areas whose tests have the same labels, needs
# and locks share one executable (the unit tests of a subsystem, the tests that need the X
# display, ...), so that the build links, and ctest lists, a few executables instead of one per
# area. The first call with a NAME makes the executable; every later call with that NAME adds its
# sources and libraries to it and repeats its LABELS, NEEDS and LOCKS, which must be the same
# (a test's labels and locks are those of its executable). Adding a test file to an area is one
# more name in its SOURCES. The executables:
#   app_core_unit_tests engine_unit_tests typing_unit_tests platform_unit_tests helper_unit_tests
#                       LABELS unit, one per subsystem
#   system_tests        LABELS platform, no service (real processes, the sandbox, Hunspell)
#   x11_tests           LABELS platform NEEDS x11
#   atspi_tests         LABELS platform NEEDS x11 dbus atspi
#   pulse_tests         LABELS platform NEEDS pulse
#   tray_tests          LABELS platform NEEDS tray
#   model_tests         LABELS model
#   and one each for the tests whose needs or locks no other area has.
#
# LABELS are ctest labels (unit, platform, model). NEEDS names the services scripts/test must
# start for these tests; they become the labels "needs-<service>", which scripts/test reads
# before it runs ctest. The tests that need the tray run on the tray's display, a display of its
# own (start_tray in scripts/lib/services.sh): ctest gives them DISPLAY=$RAVLO_TRAY_DISPLAY
# (empty when no tray was started), never the shared display, which has no tray. LOCKS names
# shared things besides the display, the sound sink and the tray that the tests take turns with
# (a well-known name on the session bus, say): ctest runs no two tests holding the same lock at
# once. DEFINITIONS are compile definitions of this call's sources only
# (the paths of the programs and files its tests use). PROGRAMS are targets its tests run, built
# before the executable.
# The test files of one call compile as one batch (cmake/RavloUnity.cmake), and the names in a
# file's anonymous namespace must then differ from those of the other files of the call. ALONE
# names the SOURCES that compile on their own instead: files whose helpers keep names that their
# neighbours use too. Files with DEFINITIONS compile on their own as well (CMake batches only
# sources without options of their own).
# Each executable compiles with the shared test headers (cmake/RavloPrecompiled.cmake); the
# target ravlo_unit_tests builds the executables labelled unit and what they depend on, and no
# more (scripts/test builds only that for the sanitizer run). The default target leaves those
# executables out.
function(ravlo_add_test)
  cmake_parse_arguments(T "" "NAME" "LABELS;SOURCES;LIBRARIES;NEEDS;DEFINITIONS;LOCKS;PROGRAMS;ALONE" ${ARGN})
  if(NOT T_NAME OR NOT T_SOURCES OR T_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "ravlo_add_test: NAME and SOURCES are required (unknown: ${T_UNPARSED_ARGUMENTS})")
  endif()
  set(sources "")
  foreach(source IN LISTS T_SOURCES)
    get_filename_component(source ${source} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    list(APPEND sources ${source})
  endforeach()
  set(kind "LABELS ${T_LABELS}; NEEDS ${T_NEEDS}; LOCKS ${T_LOCKS}")
  if(TARGET ${T_NAME})
    get_target_property(made ${T_NAME} RAVLO_TEST_KIND)
    if(NOT made)
      message(FATAL_ERROR "ravlo_add_test: ${T_NAME} is a target but not a test executable")
    endif()
    if(NOT made STREQUAL kind)
      message(FATAL_ERROR "ravlo_add_test: the tests added to ${T_NAME} in ${CMAKE_CURRENT_SOURCE_DIR} "
        "have ${kind}, but ${T_NAME} has ${made}; tests with other labels, needs or locks go "
        "into another executable")
    endif()
    target_sources(${T_NAME} PRIVATE ${sources})
  else()
    _ravlo_make_test_executable(${T_NAME} "${kind}" "${T_LABELS}" "${T_NEEDS}" "${T_LOCKS}" ${sources})
  endif()
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBRARIES})
  if(T_DEFINITIONS)
    set_property(SOURCE ${sources} TARGET_DIRECTORY ${T_NAME}
      APPEND PROPERTY COMPILE_DEFINITIONS ${T_DEFINITIONS})
  endif()
  if(T_PROGRAMS)
    add_dependencies(${T_NAME} ${T_PROGRAMS})
  endif()
  _ravlo_batch_test_sources(${T_NAME} "${sources}" "${T_ALONE}")
endfunction()

# The C++ sources of one ravlo_add_test call form one batch (a unity group of their own), but
# for those named ALONE: a call's files test one area and were written beside each other, while
# the files of other areas in the same executable may use the same names for their helpers.
function(_ravlo_batch_test_sources target sources alone)
  set(alone_paths "")
  foreach(source IN LISTS alone)
    get_filename_component(source ${source} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    if(NOT source IN_LIST sources)
      message(FATAL_ERROR "ravlo_add_test: ALONE names ${source}, which is not among the SOURCES of this call")
    endif()
    list(APPEND alone_paths ${source})
  endforeach()
  get_target_property(calls ${target} RAVLO_TEST_CALLS)
  math(EXPR calls "${calls} + 1")
  set_target_properties(${target} PROPERTIES RAVLO_TEST_CALLS ${calls})
  foreach(source IN LISTS sources)
    if(source MATCHES "\\.cpp$" AND NOT source IN_LIST alone_paths)
      set_property(SOURCE ${source} TARGET_DIRECTORY ${target} PROPERTY UNITY_GROUP ${target}_${calls})
    endif()
  endforeach()
endfunction()

# The tests' own sources compile with -Og: they are rebuilt with every change and run for
# seconds, so the optimiser's time is not worth spending on them (half the compile time of a
# test file). The code under test keeps the build's own flags. The test headers' owner
# (cmake/RavloPrecompiled.cmake) takes the same option, as the compiler asks of a precompiled
# header. A sanitizer build compiles them unoptimised, as it does the code under test.
add_library(ravlo_test_code INTERFACE)
if(NOT RAVLO_SANITIZE)
  target_compile_options(ravlo_test_code INTERFACE $<$<COMPILE_LANGUAGE:CXX>:-Og>)
endif()
# GCC reads the test files of a batch as headers of the batch's own source, and would warn of
# each test class whose fixture lies in its file's anonymous namespace, as it would in a header.
target_compile_options(ravlo_test_code INTERFACE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)

function(_ravlo_make_test_executable name kind labels needs locks)
  add_executable(${name} ${ARGN})
  set_target_properties(${name} PROPERTIES RAVLO_TEST_KIND "${kind}" RAVLO_TEST_CALLS 0 UNITY_BUILD_MODE GROUP)
  target_link_libraries(${name} PRIVATE ravlo_warnings ravlo_test_code GTest::gtest GTest::gmock ravlo_test_main)
  set_property(GLOBAL APPEND PROPERTY RAVLO_PCH_TESTS ${name})
  # The unit tests are built by the target ravlo_unit_tests, not by the default target: a whole
  # run of scripts/test runs them in the sanitizer build only, and the main build's default
  # target builds everything else.
  if("unit" IN_LIST labels)
    set_property(GLOBAL APPEND PROPERTY RAVLO_UNIT_TESTS ${name})
    set_target_properties(${name} PROPERTIES EXCLUDE_FROM_ALL ON)
  endif()
  foreach(need IN LISTS needs)
    list(APPEND labels needs-${need})
  endforeach()
  # The listing runs before the tests, on a machine that may be busy building or testing: it
  # gets more than GoogleTest's 5 s.
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    TEST_LIST ${name}_TESTS)
  # gtest_discover_tests drops the separators of a list-valued property, so the labels and the
  # environment are set by a script of our own that ctest reads after the discovered tests.
  # Tests that press keys on the shared display or play into the shared sound sink take
  # turns (ctest runs the others in parallel); so do the tests that show icons in the tray.
  foreach(shared IN ITEMS x11 pulse tray)
    if(shared IN_LIST needs)
      list(APPEND locks ${shared})
    endif()
  endforeach()
  set(lock_property "")
  if(locks)
    set(lock_property " RESOURCE_LOCK \"${locks}\"")
  endif()
  # Widgets draw offscreen; the sanitizer build leaves memory that is not ours out of its leak
  # report (cmake/lsan-suppressions.txt), the thread build what it cannot judge
  # (cmake/tsan-suppressions.txt).
  set(environment "QT_QPA_PLATFORM=offscreen")
  if(RAVLO_SANITIZE)
    list(APPEND environment "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/cmake/lsan-suppressions.txt")
  endif()
  if("thread" IN_LIST RAVLO_SANITIZE)
    list(APPEND environment "TSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/cmake/tsan-suppressions.txt")
  endif()
  # --- trayrig ---
  # Read when ctest reads the script, after scripts/test has started the tray.
  if("tray" IN_LIST needs)
    list(APPEND environment "DISPLAY=\$ENV{RAVLO_TRAY_DISPLAY}")
  endif()
  # --- end trayrig ---
  # An executable that is not built stands in ctest's list as the one test <name>_NOT_BUILT,
  # which fails; it carries the executable's labels, so that a run that leaves those labels out
  # (the main build's tests in a whole run, without the unit tests) leaves it out too.
  set(label_script ${CMAKE_CURRENT_BINARY_DIR}/${name}_labels.cmake)
  string(CONCAT label_content
    "if(EXISTS \"$<TARGET_FILE:${name}>\")\n"
    "  foreach(test IN LISTS ${name}_TESTS)\n"
    "    set_tests_properties(\"\${test}\" PROPERTIES LABELS \"${labels}\"${lock_property}\n"
    "      ENVIRONMENT \"${environment}\")\n"
    "  endforeach()\n"
    "else()\n"
    "  set_tests_properties(${name}_NOT_BUILT PROPERTIES LABELS \"${labels}\")\n"
    "endif()\n")
  file(GENERATE OUTPUT ${label_script} CONTENT "${label_content}")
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
