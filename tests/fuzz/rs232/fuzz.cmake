# The sink-control port's settings text and its hexadecimal commands, as
# the parameter file gives them.
kiv_fuzz_lib_sources(rs232_pelvar pelvar rs232.cpp)
kiv_fuzz_lib_sources(rs232_baselib baselib stringparser.cpp fatalcheck.cpp logger.cpp)
kiv_add_fuzz(rs232
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_rs232.cpp
  LIBS_SOURCES ${rs232_pelvar} ${rs232_baselib}
  INCLUDES ${CMAKE_SOURCE_DIR}/pelvar
  LINK -llog4cpp -lpthread
  SEEDS ${CMAKE_CURRENT_LIST_DIR}/seeds
  MAX_TIME 20)
