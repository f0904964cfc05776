# Sources of the journal, formatter, spelling verdicts and log note.
target_sources(ravlo_typing PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/DictationNote.cpp ${CMAKE_CURRENT_LIST_DIR}/DictationNote.h
  ${CMAKE_CURRENT_LIST_DIR}/InsertionJournal.cpp ${CMAKE_CURRENT_LIST_DIR}/InsertionJournal.h
  ${CMAKE_CURRENT_LIST_DIR}/SpellingVerdicts.cpp ${CMAKE_CURRENT_LIST_DIR}/SpellingVerdicts.h
  ${CMAKE_CURRENT_LIST_DIR}/TextFormatter.cpp ${CMAKE_CURRENT_LIST_DIR}/TextFormatter.h)
# The verdicts take a spell checker of the spelling layer.
target_link_libraries(ravlo_typing PUBLIC ravlo_spelling)
