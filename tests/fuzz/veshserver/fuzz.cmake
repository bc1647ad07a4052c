# Datagrams of the serial-over-IP server: the length checks and decoding of
# 0x3001 and 0x3002, the hex content conversion and the re-encoding.
set(vesh_dir ${CMAKE_SOURCE_DIR}/tools/vesh_common)
kiv_fuzz_lib_sources(veshserver_common veshcommon msg.cpp veshmsg.cpp veshinitmsg.cpp feedbackmsg.cpp hextext.cpp)
kiv_add_fuzz(veshserver
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_veshserver.cpp
  LIBS_SOURCES ${veshserver_common}
  INCLUDES ${vesh_dir}/include
  SEEDS ${CMAKE_CURRENT_LIST_DIR}/seeds
  MAX_TIME 30)
