# Sources of the engine protocol: the socket transport, the request envelope with its generic
# values, and the reply records with their strict reader.
target_sources(ravlo_engine PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/CandidatesReply.cpp ${CMAKE_CURRENT_LIST_DIR}/CandidatesReply.h
  ${CMAKE_CURRENT_LIST_DIR}/DaemonClient.cpp ${CMAKE_CURRENT_LIST_DIR}/DaemonClient.h
  ${CMAKE_CURRENT_LIST_DIR}/DictionaryReply.cpp ${CMAKE_CURRENT_LIST_DIR}/DictionaryReply.h
  ${CMAKE_CURRENT_LIST_DIR}/EngineStatus.cpp ${CMAKE_CURRENT_LIST_DIR}/EngineStatus.h
  ${CMAKE_CURRENT_LIST_DIR}/HistoryReply.cpp ${CMAKE_CURRENT_LIST_DIR}/HistoryReply.h
  ${CMAKE_CURRENT_LIST_DIR}/JSONValue.cpp ${CMAKE_CURRENT_LIST_DIR}/JSONValue.h
  ${CMAKE_CURRENT_LIST_DIR}/JsonReader.cpp ${CMAKE_CURRENT_LIST_DIR}/JsonReader.h
  ${CMAKE_CURRENT_LIST_DIR}/Param.cpp ${CMAKE_CURRENT_LIST_DIR}/Param.h
  ${CMAKE_CURRENT_LIST_DIR}/ReplyEnvelope.cpp ${CMAKE_CURRENT_LIST_DIR}/ReplyEnvelope.h
  ${CMAKE_CURRENT_LIST_DIR}/RequestEnvelope.cpp ${CMAKE_CURRENT_LIST_DIR}/RequestEnvelope.h
  ${CMAKE_CURRENT_LIST_DIR}/RequestError.cpp ${CMAKE_CURRENT_LIST_DIR}/RequestError.h
  ${CMAKE_CURRENT_LIST_DIR}/Result.h
  ${CMAKE_CURRENT_LIST_DIR}/TranscriptionReply.cpp ${CMAKE_CURRENT_LIST_DIR}/TranscriptionReply.h)
