# The local event port: datagrams through a real event-monitor task (driven
# by the harness, no task threads) and the remote-event daemon's command
# words, seeded with the usual control texts, blanks and tabs, an embedded
# NUL and a message longer than the task takes.
kiv_fuzz_lib_sources(eventport_baselib baselib socket.cpp udpsocket.cpp eventcontext.cpp eventthread.cpp selectevent.cpp
  task.cpp taskthread.cpp taskthreadpool.cpp timeouttask.cpp timeouttaskthread.cpp igmpreporter.cpp
  netutils.cpp globals.cpp thread.cpp mutex.cpp mutexrw.cpp cond.cpp reftable.cpp heap.cpp queue.cpp
  osclock.cpp fatalcheck.cpp logger.cpp socketutils.cpp stringparser.cpp plstring.cpp idletask.cpp
  idletaskthread.cpp syncqueue.cpp
  runtimestart.cpp signalhandler.cpp watchdog.cpp)
kiv_fuzz_lib_sources(eventport_monitor eventmonitor eventmonitor.cpp)
kiv_fuzz_lib_sources(eventport_daemon remoteeventd_core eventcommand.cpp devicetype.cpp)
kiv_add_fuzz(eventport
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_eventport.cpp
  LIBS_SOURCES ${eventport_monitor} ${eventport_daemon} ${eventport_baselib}
  INCLUDES ${CMAKE_SOURCE_DIR}/common/eventmonitor ${CMAKE_SOURCE_DIR}/tools/remoteeventd
  LINK -llog4cpp -lpthread
  SEEDS ${CMAKE_CURRENT_LIST_DIR}/seeds
  MAX_TIME 30)

# The IP decoder's event callback against its controller on the media and
# board stand-in (the whole controller compiled in), seeded with texts of
# its vocabulary; the vocabulary is the harness's dictionary. Runs as root in
# a private mount namespace of its own.
# All of the libraries the program links, without its main unit.
kiv_fuzz_all_lib_sources(eventport_ipdecoder_sources
                         ipdecoder_parts decoder encoder common mpp kiv_media kiv_board baselib tslib)
kiv_fuzz_lib_sources(eventport_ipdecoder_monitor eventmonitor)
list(APPEND eventport_ipdecoder_sources ${eventport_ipdecoder_monitor})
kiv_add_fuzz(eventport_ipdecoder
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_eventport_ipdecoder.cpp
  LIBS_SOURCES ${eventport_ipdecoder_sources}
  INCLUDES ${CMAKE_SOURCE_DIR}/ipdecoder ${CMAKE_SOURCE_DIR}/decoder ${CMAKE_SOURCE_DIR}/encoder
           ${CMAKE_SOURCE_DIR}/common ${CMAKE_SOURCE_DIR}/common/osd_hifb ${CMAKE_SOURCE_DIR}/common/eventmonitor
           ${CMAKE_SOURCE_DIR}/mpp ${CMAKE_SOURCE_DIR}/platform/include ${CMAKE_SOURCE_DIR}/platform/media
           ${CMAKE_SOURCE_DIR}/platform/board /usr/include/freetype2
  LINK -lx264 -lavcodec -lavutil -lswscale -lturbojpeg -lz -lfreetype -lpng -llog4cpp -ltinyxml2 -lpthread
       -Wl,--wrap=ioctl -Wl,--wrap=read -Wl,--wrap=open -Wl,--wrap=open64 -Wl,--wrap=close -Wl,--wrap=mount -Wl,--wrap=umount -Wl,--wrap=umount2 -Wl,--wrap=statfs -Wl,--wrap=statfs64
  SEEDS ${CMAKE_CURRENT_LIST_DIR}/ipdecoder_seeds
  MAX_TIME 15)
