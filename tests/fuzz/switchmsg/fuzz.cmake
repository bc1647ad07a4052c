# Switch messages from the decoders: the encoder's check and host-name match
# over any datagram of up to 1024 bytes, seeded with the 48-byte message and
# its TotalLength and name-length edge cases.
kiv_add_fuzz(switchmsg
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_switchmsg.cpp
  LIBS_SOURCES ${CMAKE_SOURCE_DIR}/encoder/switchmessage.cpp ${CMAKE_SOURCE_DIR}/common/speiframereq.cpp
               ${CMAKE_SOURCE_DIR}/baselib/logger.cpp
  INCLUDES ${CMAKE_SOURCE_DIR}/encoder ${CMAKE_SOURCE_DIR}/common
  LINK -llog4cpp -lpthread
  SEEDS ${CMAKE_CURRENT_LIST_DIR}/seeds
  MAX_TIME 30)
