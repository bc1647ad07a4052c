# The sink-control port's settings text and its hexadecimal commands, as
# the parameter file gives them.
kiv_add_fuzz(rs232
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_rs232.cpp
  LIBS_SOURCES ${CMAKE_SOURCE_DIR}/pelvar/rs232.cpp ${CMAKE_SOURCE_DIR}/baselib/stringparser.cpp
               ${CMAKE_SOURCE_DIR}/baselib/fatalcheck.cpp ${CMAKE_SOURCE_DIR}/baselib/logger.cpp
  INCLUDES ${CMAKE_SOURCE_DIR}/pelvar
  LINK -llog4cpp -lpthread
  SEEDS ${CMAKE_CURRENT_LIST_DIR}/seeds
  MAX_TIME 20)
