# Import files of the configuration tool: arbitrary XML read into every
# model's tree, stored and exported again. The seeds are export files.
file(GLOB kivconfig_fuzz_sources ${CMAKE_SOURCE_DIR}/tools/kivconfig/*.cpp)
list(REMOVE_ITEM kivconfig_fuzz_sources ${CMAKE_SOURCE_DIR}/tools/kivconfig/main.cpp)
kiv_add_fuzz(kivconfig
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_kivconfig.cpp
  LIBS_SOURCES ${kivconfig_fuzz_sources} ${CMAKE_SOURCE_DIR}/baselib/xmlparamfile.cpp ${CMAKE_SOURCE_DIR}/baselib/safesave.cpp
               ${CMAKE_SOURCE_DIR}/baselib/logger.cpp ${CMAKE_SOURCE_DIR}/baselib/stringparser.cpp
               ${CMAKE_SOURCE_DIR}/baselib/fatalcheck.cpp
  INCLUDES ${CMAKE_SOURCE_DIR}/tools/kivconfig
  LINK -ltinyxml2 -llog4cpp -lpthread
  SEEDS ${CMAKE_CURRENT_LIST_DIR}/seeds
  MAX_TIME 30)
