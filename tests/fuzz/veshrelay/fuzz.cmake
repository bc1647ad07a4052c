# The serial relay's client-drop message from the netlink socket.
kiv_fuzz_lib_sources(veshrelay_tool veshtool clientdrop.cpp)
kiv_add_fuzz(veshrelay
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_veshrelay.cpp
  LIBS_SOURCES ${veshrelay_tool}
  INCLUDES ${CMAKE_SOURCE_DIR}/tools/vesh
  SEEDS ${CMAKE_CURRENT_LIST_DIR}/seeds
  MAX_TIME 20)
