# The encoder-recorder's local control vocabulary over runs of control texts,
# with the work-mode state machine real and everything it acts on a
# recording fake; seeded with the vocabulary's commands and events.
kiv_fuzz_lib_sources(localcontrol_pelvar pelvar localcontrol.cpp)
kiv_fuzz_lib_sources(localcontrol_baselib baselib logger.cpp mutex.cpp fatalcheck.cpp paramtable.cpp stringparser.cpp
                     globals.cpp xmlparamfile.cpp safesave.cpp)
kiv_add_fuzz(localcontrol
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_localcontrol.cpp
  LIBS_SOURCES ${localcontrol_pelvar} ${localcontrol_baselib}
  INCLUDES ${CMAKE_SOURCE_DIR}/pelvar
  LINK -llog4cpp -ltinyxml2 -lpthread
  SEEDS ${CMAKE_CURRENT_LIST_DIR}/seeds
  MAX_TIME 30)
