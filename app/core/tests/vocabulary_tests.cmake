ravlo_add_test(NAME core_vocabulary_tests LABELS unit
  SOURCES VocabularyTest.cpp DictationFakes.h
  LIBRARIES ravlo_dictation)
