# The network audio mixer's receive path: any datagrams into its two channel
# streams and their output, seeded with paired groups, a loss on one
# channel, and short, long and foreign datagrams.
kiv_fuzz_lib_sources(mixstream_baselib baselib socket.cpp udpsocket.cpp eventcontext.cpp eventthread.cpp selectevent.cpp
  task.cpp taskthread.cpp taskthreadpool.cpp timeouttask.cpp timeouttaskthread.cpp igmpreporter.cpp
  netutils.cpp globals.cpp thread.cpp mutex.cpp mutexrw.cpp cond.cpp reftable.cpp heap.cpp queue.cpp
  osclock.cpp fatalcheck.cpp logger.cpp socketutils.cpp stringparser.cpp plstring.cpp idletask.cpp
  idletaskthread.cpp syncqueue.cpp paramtable.cpp xmlparamfile.cpp safesave.cpp)
kiv_fuzz_lib_sources(mixstream_encoder encoder audiomixstream.cpp audiomixoutput.cpp audiomixpacket.cpp streamsender.cpp)
kiv_add_fuzz(mixstream
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_mixstream.cpp
  LIBS_SOURCES ${mixstream_encoder} ${mixstream_baselib}
  INCLUDES ${CMAKE_SOURCE_DIR}/encoder ${CMAKE_SOURCE_DIR}/common ${CMAKE_SOURCE_DIR}/mpp
           ${CMAKE_SOURCE_DIR}/platform/include
  LINK -ltinyxml2 -llog4cpp -lpthread
  SEEDS ${CMAKE_CURRENT_LIST_DIR}/seeds
  MAX_TIME 30)
