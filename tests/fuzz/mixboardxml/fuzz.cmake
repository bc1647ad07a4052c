# The mix-board controller's reply processing: any text, whole and cut into
# two reads, seeded with the board's announcement, a split suppressor
# element, comments and declarations, and broken markup.
kiv_fuzz_lib_sources(mixboardxml_baselib baselib socket.cpp tcpsocket.cpp eventcontext.cpp eventthread.cpp
  selectevent.cpp task.cpp taskthread.cpp taskthreadpool.cpp timeouttask.cpp timeouttaskthread.cpp
  netutils.cpp globals.cpp thread.cpp mutex.cpp mutexrw.cpp cond.cpp reftable.cpp heap.cpp queue.cpp
  osclock.cpp fatalcheck.cpp logger.cpp socketutils.cpp stringparser.cpp plstring.cpp idletask.cpp
  idletaskthread.cpp syncqueue.cpp paramtable.cpp xmlparamfile.cpp safesave.cpp
  runtimestart.cpp signalhandler.cpp watchdog.cpp)
kiv_fuzz_lib_sources(mixboardxml_encoder encoder mixcontroller.cpp)
kiv_add_fuzz(mixboardxml
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_mixboardxml.cpp
  LIBS_SOURCES ${mixboardxml_encoder} ${mixboardxml_baselib}
  INCLUDES ${CMAKE_SOURCE_DIR}/encoder
  LINK -ltinyxml2 -llog4cpp -lpthread
  SEEDS ${CMAKE_CURRENT_LIST_DIR}/seeds
  MAX_TIME 30)
