# The stream writers over a byte string of writer calls (video frames of any
# size, type and GOP values, audio of any rate and length, time-outs, crop
# and monitor texts, settings, timed-writer runs) against the media
# stand-in, seeded with a few typical sequences.
file(GLOB avwriter_sources ${CMAKE_SOURCE_DIR}/mpp/*.cpp
     ${CMAKE_SOURCE_DIR}/platform/media/*.cpp ${CMAKE_SOURCE_DIR}/platform/board/*.cpp ${CMAKE_SOURCE_DIR}/baselib/*.cpp)
foreach(src avframe audio_player frameratectrl linkled statistics)
  list(APPEND avwriter_sources ${CMAKE_SOURCE_DIR}/common/${src}.cpp)
endforeach()
list(APPEND avwriter_sources ${CMAKE_SOURCE_DIR}/decoder/avstreamwriter.cpp ${CMAKE_SOURCE_DIR}/decoder/frametimewriter.cpp)
kiv_add_fuzz(avwriter
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_avwriter.cpp
  LIBS_SOURCES ${avwriter_sources}
  INCLUDES ${CMAKE_SOURCE_DIR}/decoder ${CMAKE_SOURCE_DIR}/common ${CMAKE_SOURCE_DIR}/mpp
           ${CMAKE_SOURCE_DIR}/platform/include ${CMAKE_SOURCE_DIR}/platform/media ${CMAKE_SOURCE_DIR}/platform/board
  LINK -lx264 -lavcodec -lavutil -lswscale -lturbojpeg -lz -llog4cpp -ltinyxml2 -lpthread
       -Wl,--wrap=ioctl -Wl,--wrap=read -Wl,--wrap=open -Wl,--wrap=open64 -Wl,--wrap=close -Wl,--wrap=mount -Wl,--wrap=umount -Wl,--wrap=umount2 -Wl,--wrap=statfs -Wl,--wrap=statfs64
  SEEDS ${CMAKE_CURRENT_LIST_DIR}/seeds
  MAX_TIME 30)
