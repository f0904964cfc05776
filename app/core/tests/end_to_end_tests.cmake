# Whole dictations against the built bundle: the application, its real engine under the
# sandbox and the seal, the text target in front, keys from XTest and speech from flite
# played into the null sink. The harness is shared with bench/dictation.
add_library(ravlo_dictation_harness STATIC
  ${CMAKE_CURRENT_LIST_DIR}/DictationHarness.cpp ${CMAKE_CURRENT_LIST_DIR}/DictationHarness.h)
target_include_directories(ravlo_dictation_harness PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(ravlo_dictation_harness
  PUBLIC Qt6::Core ravlo_test_support
  PRIVATE ravlo_engine ravlo_frontapp ravlo_access PkgConfig::KEYS_X11 ravlo_warnings)

# What a dictation runs, for this test and the benchmark (global properties, read there): the
# bundle (sealed after the application and the engine are built) and the text target.
set(_dictation_definitions
  RAVLO_BUNDLE_DIR="${RAVLO_BUNDLE_DIR}"
  RAVLO_TEXT_TARGET="$<TARGET_FILE:ravlo_text_target>"
  RAVLO_FLITE="${RAVLO_FLITE}"
  RAVLO_SOX="${RAVLO_SOX}")
set(_dictation_programs ravlo ravlo-helper ravlo_seal ravlo_text_target)
set_property(GLOBAL PROPERTY RAVLO_DICTATION_DEFINITIONS ${_dictation_definitions})
set_property(GLOBAL PROPERTY RAVLO_DICTATION_PROGRAMS ${_dictation_programs})

ravlo_add_test(NAME dictation_end_to_end_tests LABELS platform
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/DictationEndToEndTest.cpp
  LIBRARIES ravlo_dictation_harness
  NEEDS x11 dbus atspi pulse
  DEFINITIONS ${_dictation_definitions})
add_dependencies(dictation_end_to_end_tests ${_dictation_programs})
