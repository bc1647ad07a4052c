# The mix-board controller's reply processing: any text, whole and cut into
# two reads, seeded with the board's announcement, a split suppressor
# element, comments and declarations, and broken markup.
set(mixboardxml_baselib_names)
foreach(src socket tcpsocket eventcontext eventthread selectevent task taskthread taskthreadpool timeouttask timeouttaskthread
            netutils globals thread mutex mutexrw cond reftable heap queue osclock fatalcheck logger
            socketutils stringparser plstring idletask idletaskthread syncqueue paramtable xmlparamfile safesave)
  list(APPEND mixboardxml_baselib_names ${src}.cpp)
endforeach()
kiv_fuzz_lib_sources(mixboardxml_baselib baselib ${mixboardxml_baselib_names})
kiv_fuzz_lib_sources(mixboardxml_encoder encoder mixcontroller.cpp)
kiv_add_fuzz(mixboardxml
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_mixboardxml.cpp
  LIBS_SOURCES ${mixboardxml_encoder} ${mixboardxml_baselib}
  INCLUDES ${CMAKE_SOURCE_DIR}/encoder
  LINK -ltinyxml2 -llog4cpp -lpthread
  SEEDS ${CMAKE_CURRENT_LIST_DIR}/seeds
  MAX_TIME 30)
