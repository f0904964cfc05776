# The back half of a dictation and the services joined to the state object: transcription and
# insertion, corrections and the learned vocabulary, and the assembly of the typing services.
# A library of its own because it stands on both the dictation core and text insertion.
add_library(ravlo_dictation STATIC DictationServices.cpp DictationServices.h
  TranscriptionStep.cpp TranscriptionStep.h)
target_include_directories(ravlo_dictation PUBLIC ${CMAKE_SOURCE_DIR}/app)
target_link_libraries(ravlo_dictation PUBLIC ravlo_core ravlo_typing PRIVATE ravlo_warnings)
include(vocabulary.cmake OPTIONAL)
