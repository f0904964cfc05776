# Sources of the injector, the focused-field context and the accessibility unlock.
target_sources(ravlo_typing PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/AccessibilityContext.cpp ${CMAKE_CURRENT_LIST_DIR}/AccessibilityContext.h
  ${CMAKE_CURRENT_LIST_DIR}/AccessibilityUnlock.cpp ${CMAKE_CURRENT_LIST_DIR}/AccessibilityUnlock.h
  ${CMAKE_CURRENT_LIST_DIR}/TextInjector.cpp ${CMAKE_CURRENT_LIST_DIR}/TextInjector.h)
target_link_libraries(ravlo_typing
  PUBLIC ravlo_access ravlo_clipboard ravlo_frontapp ravlo_keys ravlo_clock)
