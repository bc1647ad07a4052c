# Statistics queries: datagrams through a real statistics task (driven by the
# harness, no task threads, in a network namespace of its own so port 10004
# is free), mixed with value changes of any item.
kiv_fuzz_lib_sources(statquery_baselib baselib socket.cpp udpsocket.cpp eventcontext.cpp eventthread.cpp selectevent.cpp
  task.cpp taskthread.cpp taskthreadpool.cpp timeouttask.cpp timeouttaskthread.cpp igmpreporter.cpp
  netutils.cpp globals.cpp thread.cpp mutex.cpp mutexrw.cpp cond.cpp reftable.cpp heap.cpp queue.cpp
  osclock.cpp fatalcheck.cpp logger.cpp socketutils.cpp stringparser.cpp plstring.cpp idletask.cpp
  idletaskthread.cpp syncqueue.cpp
  runtimestart.cpp signalhandler.cpp watchdog.cpp)
kiv_fuzz_lib_sources(statquery_common common statistics.cpp)
kiv_add_fuzz(statquery
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_statquery.cpp
  LIBS_SOURCES ${statquery_common} ${statquery_baselib}
  INCLUDES ${CMAKE_SOURCE_DIR}/common
  LINK -llog4cpp -lpthread
  SEEDS ${CMAKE_CURRENT_LIST_DIR}/seeds
  MAX_TIME 30)
