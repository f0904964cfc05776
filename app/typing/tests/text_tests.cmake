# Tests of the journal, formatter, spelling verdicts and log note.
ravlo_add_test(NAME typing_text_tests LABELS unit
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/DictationNoteTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/InsertionJournalTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SpellingVerdictsTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/TextFormatterTest.cpp
  LIBRARIES ravlo_typing)
