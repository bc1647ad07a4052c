# "switchopt" command texts: the encoder's word scan over any text of up to
# 65536 characters (embedded NULs too) against a few host names, seeded with
# the commands of the task's tests.
kiv_fuzz_lib_sources(switchopt_encoder encoder switchopt.cpp)
kiv_fuzz_lib_sources(switchopt_baselib baselib logger.cpp)
kiv_add_fuzz(switchopt
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_switchopt.cpp
  LIBS_SOURCES ${switchopt_encoder} ${switchopt_baselib}
  INCLUDES ${CMAKE_SOURCE_DIR}/encoder
  LINK -llog4cpp -lpthread
  SEEDS ${CMAKE_CURRENT_LIST_DIR}/seeds
  MAX_TIME 30)
