# The encoder-recorder's local control vocabulary over runs of control texts,
# with the work-mode state machine real and everything it acts on a
# recording fake; seeded with the vocabulary's commands and events.
set(localcontrol_baselib)
foreach(src logger mutex fatalcheck paramtable stringparser globals xmlparamfile safesave)
  list(APPEND localcontrol_baselib ${CMAKE_SOURCE_DIR}/baselib/${src}.cpp)
endforeach()
kiv_add_fuzz(localcontrol
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_localcontrol.cpp
  LIBS_SOURCES ${CMAKE_SOURCE_DIR}/pelvar/localcontrol.cpp ${localcontrol_baselib}
  INCLUDES ${CMAKE_SOURCE_DIR}/pelvar
  LINK -llog4cpp -ltinyxml2 -lpthread
  SEEDS ${CMAKE_CURRENT_LIST_DIR}/seeds
  MAX_TIME 30)
