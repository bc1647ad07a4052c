# Statistics queries: datagrams through a real statistics task (driven by the
# harness, no task threads, in a network namespace of its own so port 10004
# is free), mixed with value changes of any item.
set(statquery_baselib_names)
foreach(src socket udpsocket eventcontext eventthread selectevent task taskthread taskthreadpool timeouttask timeouttaskthread
            igmpreporter netutils globals thread mutex mutexrw cond reftable heap queue osclock fatalcheck
            logger socketutils stringparser plstring idletask idletaskthread syncqueue)
  list(APPEND statquery_baselib_names ${src}.cpp)
endforeach()
kiv_fuzz_lib_sources(statquery_baselib baselib ${statquery_baselib_names})
kiv_fuzz_lib_sources(statquery_common common statistics.cpp)
kiv_add_fuzz(statquery
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_statquery.cpp
  LIBS_SOURCES ${statquery_common} ${statquery_baselib}
  INCLUDES ${CMAKE_SOURCE_DIR}/common
  LINK -llog4cpp -lpthread
  SEEDS ${CMAKE_CURRENT_LIST_DIR}/seeds
  MAX_TIME 30)
