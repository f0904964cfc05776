# Tests of the injector, context and unlock.

ravlo_add_test(NAME typing_injection_tests LABELS unit
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/AccessibilityContextTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/AccessibilityUnlockTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/TextInjectorTest.cpp
  LIBRARIES ravlo_typing)

ravlo_add_test(NAME typing_injection_x11_tests LABELS platform
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/InjectionX11Test.cpp
  LIBRARIES ravlo_typing ravlo_test_support Qt6::Gui
  NEEDS x11 dbus atspi
  DEFINITIONS RAVLO_TEXT_TARGET="$<TARGET_FILE:ravlo_text_target>")
add_dependencies(typing_injection_x11_tests ravlo_text_target)
