# The master/backup transmitter file over arbitrary content, seeded with
# usual files, MAC texts of the source-list form, short MACs, missing nodes,
# entities and a cut-off file.
kiv_fuzz_lib_sources(backupinfo_decoder decoder txbackupinfo.cpp)
kiv_fuzz_lib_sources(backupinfo_baselib baselib)
kiv_add_fuzz(backupinfo
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_backupinfo.cpp
  LIBS_SOURCES ${backupinfo_decoder} ${backupinfo_baselib}
  INCLUDES ${CMAKE_SOURCE_DIR}/decoder
  LINK -ltinyxml2 -llog4cpp -lpthread
  SEEDS ${CMAKE_CURRENT_LIST_DIR}/seeds
  MAX_TIME 30)
