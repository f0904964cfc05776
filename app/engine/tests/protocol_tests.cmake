# Tests of the engine protocol: the transport against a scripted peer, the envelope and the
# generic values, the strict reply records and their texts.
ravlo_add_test(NAME engine_protocol_tests LABELS unit
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/DaemonClientTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ReplyRecordsTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ReplyTextsTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/RequestEnvelopeTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/QtPrinters.h
    ${CMAKE_CURRENT_LIST_DIR}/ScriptedSocketServer.h
  LIBRARIES ravlo_engine)
