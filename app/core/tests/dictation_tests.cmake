ravlo_add_test(NAME core_transcription_tests LABELS unit
  SOURCES TranscriptionStepTest.cpp DictationFakes.h
  LIBRARIES ravlo_dictation ravlo_test_support)
