# Import files of the configuration tool: arbitrary XML read into every
# model's tree, stored and exported again. The seeds are export files.
kiv_fuzz_lib_sources(kivconfig_fuzz_sources kivconfig_core)
kiv_fuzz_lib_sources(kivconfig_baselib baselib xmlparamfile.cpp safesave.cpp paramtable.cpp mutex.cpp logger.cpp stringparser.cpp fatalcheck.cpp)
kiv_add_fuzz(kivconfig
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_kivconfig.cpp
  LIBS_SOURCES ${kivconfig_fuzz_sources} ${kivconfig_baselib}
  INCLUDES ${CMAKE_SOURCE_DIR}/tools/kivconfig
  LINK -ltinyxml2 -llog4cpp -lpthread
  SEEDS ${CMAKE_CURRENT_LIST_DIR}/seeds
  MAX_TIME 30)
