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

# The IP decoder's event callback against its controller on the media and
# board stand-in (the whole controller compiled in), seeded with texts of
# its vocabulary; the vocabulary is the harness's dictionary. Runs as root in
# a private mount namespace of its own.
file(GLOB eventport_ipdecoder_sources
     ${CMAKE_SOURCE_DIR}/ipdecoder/*.cpp ${CMAKE_SOURCE_DIR}/decoder/*.cpp ${CMAKE_SOURCE_DIR}/encoder/*.cpp
     ${CMAKE_SOURCE_DIR}/common/*.cpp ${CMAKE_SOURCE_DIR}/common/osd_hifb/*.cpp ${CMAKE_SOURCE_DIR}/mpp/*.cpp
     ${CMAKE_SOURCE_DIR}/platform/media/*.cpp ${CMAKE_SOURCE_DIR}/platform/board/*.cpp
     ${CMAKE_SOURCE_DIR}/baselib/*.cpp ${CMAKE_SOURCE_DIR}/tslib/*.cpp)
# The programs' own units and what only other programs link.
list(FILTER eventport_ipdecoder_sources EXCLUDE REGEX "/(main|decoder|decoderbuild|decoderosd|decoderevents|eventtext|nosourcecrop)\\.cpp$")
list(FILTER eventport_ipdecoder_sources EXCLUDE REGEX "/input_detector[^/]*\\.cpp$")
kiv_add_fuzz(eventport_ipdecoder
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_eventport_ipdecoder.cpp
  LIBS_SOURCES ${eventport_ipdecoder_sources} ${CMAKE_SOURCE_DIR}/common/eventmonitor/eventmonitor.cpp
  INCLUDES ${CMAKE_SOURCE_DIR}/ipdecoder ${CMAKE_SOURCE_DIR}/decoder ${CMAKE_SOURCE_DIR}/encoder
           ${CMAKE_SOURCE_DIR}/common ${CMAKE_SOURCE_DIR}/common/osd_hifb ${CMAKE_SOURCE_DIR}/common/eventmonitor
           ${CMAKE_SOURCE_DIR}/mpp ${CMAKE_SOURCE_DIR}/platform/include ${CMAKE_SOURCE_DIR}/platform/media
           ${CMAKE_SOURCE_DIR}/platform/board /usr/include/freetype2
  LINK -lx264 -lavcodec -lavutil -lswscale -lturbojpeg -lz -lfreetype -lpng -llog4cpp -ltinyxml2 -lpthread
       -Wl,--wrap=ioctl -Wl,--wrap=read -Wl,--wrap=open -Wl,--wrap=open64 -Wl,--wrap=close -Wl,--wrap=mount -Wl,--wrap=umount -Wl,--wrap=umount2 -Wl,--wrap=statfs -Wl,--wrap=statfs64
  SEEDS ${CMAKE_CURRENT_LIST_DIR}/ipdecoder_seeds
  MAX_TIME 15)
