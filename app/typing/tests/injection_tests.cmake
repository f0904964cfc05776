# Tests of the injector, context and unlock.

# The program the platform tests and the benchmark type into.
add_executable(ravlo_typing_target ${CMAKE_CURRENT_LIST_DIR}/TypingTarget.cpp)
set_target_properties(ravlo_typing_target PROPERTIES OUTPUT_NAME ravlo-typing-target)
target_link_libraries(ravlo_typing_target PRIVATE Qt6::Widgets ravlo_warnings)

ravlo_add_test(NAME typing_injection_tests LABELS unit
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/AccessibilityContextTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/AccessibilityUnlockTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/TextInjectorTest.cpp
  LIBRARIES ravlo_typing)

ravlo_add_test(NAME typing_injection_x11_tests LABELS platform
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/InjectionX11Test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/TargetProgram.h
  LIBRARIES ravlo_typing ravlo_test_support Qt6::Gui
  NEEDS x11 dbus atspi
  DEFINITIONS RAVLO_TYPING_TARGET="$<TARGET_FILE:ravlo_typing_target>")
add_dependencies(typing_injection_x11_tests ravlo_typing_target)
