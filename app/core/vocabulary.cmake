target_sources(ravlo_dictation PRIVATE Vocabulary.cpp Vocabulary.h)
