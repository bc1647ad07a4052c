# The local event port: datagrams through a real event-monitor task (driven
# by the harness, no task threads) and the remote-event daemon's command
# words, seeded with the usual control texts, blanks and tabs, an embedded
# NUL and a message longer than the task takes.
set(baselib_dir ${CMAKE_SOURCE_DIR}/baselib)
set(eventport_baselib)
foreach(src socket udpsocket eventcontext eventthread selectevent task taskthread taskthreadpool timeouttask timeouttaskthread
            igmpreporter netutils globals thread mutex mutexrw cond reftable heap queue osclock fatalcheck
            logger socketutils stringparser plstring idletask idletaskthread syncqueue)
  list(APPEND eventport_baselib ${baselib_dir}/${src}.cpp)
endforeach()
kiv_add_fuzz(eventport
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_eventport.cpp
  LIBS_SOURCES ${CMAKE_SOURCE_DIR}/common/eventmonitor/eventmonitor.cpp ${CMAKE_SOURCE_DIR}/tools/remoteeventd/eventcommand.cpp
               ${CMAKE_SOURCE_DIR}/tools/remoteeventd/devicetype.cpp ${eventport_baselib}
  INCLUDES ${CMAKE_SOURCE_DIR}/common/eventmonitor ${CMAKE_SOURCE_DIR}/tools/remoteeventd
  LINK -llog4cpp -lpthread
  SEEDS ${CMAKE_CURRENT_LIST_DIR}/seeds
  MAX_TIME 30)
