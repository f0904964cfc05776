ravlo_add_test(NAME core_vocabulary_tests LABELS unit
  SOURCES VocabularyTest.cpp
  LIBRARIES ravlo_dictation)
