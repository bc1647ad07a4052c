# The master/backup transmitter file over arbitrary content, seeded with
# usual files, MAC texts of the source-list form, short MACs, missing nodes,
# entities and a cut-off file.
file(GLOB backupinfo_baselib ${CMAKE_SOURCE_DIR}/baselib/*.cpp)
kiv_add_fuzz(backupinfo
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_backupinfo.cpp
  LIBS_SOURCES ${CMAKE_SOURCE_DIR}/decoder/txbackupinfo.cpp ${backupinfo_baselib}
  INCLUDES ${CMAKE_SOURCE_DIR}/decoder
  LINK -ltinyxml2 -llog4cpp -lpthread
  SEEDS ${CMAKE_CURRENT_LIST_DIR}/seeds
  MAX_TIME 30)
