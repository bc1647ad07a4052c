# The parameter and status files: load of arbitrary file content, the
# table's per-key reads, set, save and reload, seeded with a usual parameter
# file, CDATA and entity values, hand-edited mixed content, a cut-off file
# and a device information file.
kiv_add_fuzz(xmlparam
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_xmlparam.cpp
  LIBS_SOURCES ${CMAKE_SOURCE_DIR}/baselib/xmlparamfile.cpp ${CMAKE_SOURCE_DIR}/baselib/safesave.cpp ${CMAKE_SOURCE_DIR}/baselib/paramtable.cpp
               ${CMAKE_SOURCE_DIR}/baselib/mutex.cpp
               ${CMAKE_SOURCE_DIR}/baselib/stringparser.cpp ${CMAKE_SOURCE_DIR}/baselib/plstring.cpp
               ${CMAKE_SOURCE_DIR}/baselib/fatalcheck.cpp ${CMAKE_SOURCE_DIR}/baselib/logger.cpp
  LINK -ltinyxml2 -llog4cpp -lpthread
  SEEDS ${CMAKE_CURRENT_LIST_DIR}/seeds
  MAX_TIME 30)
