# The parameter and status files: load of arbitrary file content, the
# table's per-key reads, set, save and reload, seeded with a usual parameter
# file, CDATA and entity values, hand-edited mixed content, a cut-off file
# and a device information file.
kiv_fuzz_lib_sources(xmlparam_baselib baselib xmlparamfile.cpp safesave.cpp paramtable.cpp mutex.cpp stringparser.cpp
                     plstring.cpp fatalcheck.cpp logger.cpp)
kiv_add_fuzz(xmlparam
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_xmlparam.cpp
  LIBS_SOURCES ${xmlparam_baselib}
  LINK -ltinyxml2 -llog4cpp -lpthread
  SEEDS ${CMAKE_CURRENT_LIST_DIR}/seeds
  MAX_TIME 30)
