# The video wall's parameter texts (window lists, wall tile, monitor
# geometry, virtual output format) through the decoder controller's readers
# and crops, with its processing groups on the media stand-in.
file(GLOB vwlists_sources ${CMAKE_SOURCE_DIR}/mpp/*.cpp
     ${CMAKE_SOURCE_DIR}/platform/media/*.cpp ${CMAKE_SOURCE_DIR}/platform/board/*.cpp ${CMAKE_SOURCE_DIR}/baselib/*.cpp)
foreach(src avframe audio_player frameratectrl linkled statistics)
  list(APPEND vwlists_sources ${CMAKE_SOURCE_DIR}/common/${src}.cpp)
endforeach()
foreach(src decoder_oskerin decoder_oskerin_vvo decoder_oskerin_crop)
  list(APPEND vwlists_sources ${CMAKE_SOURCE_DIR}/ipdecoder/${src}.cpp)
endforeach()
list(APPEND vwlists_sources ${CMAKE_SOURCE_DIR}/decoder/avstreamwriter.cpp
     ${CMAKE_SOURCE_DIR}/decoder/streamreceiveandwriter.cpp)
kiv_add_fuzz(vwlists
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_vwlists.cpp
  LIBS_SOURCES ${vwlists_sources}
  INCLUDES ${CMAKE_SOURCE_DIR}/ipdecoder ${CMAKE_SOURCE_DIR}/decoder ${CMAKE_SOURCE_DIR}/common ${CMAKE_SOURCE_DIR}/mpp
           ${CMAKE_SOURCE_DIR}/platform/include ${CMAKE_SOURCE_DIR}/platform/media ${CMAKE_SOURCE_DIR}/platform/board
  LINK -lx264 -lavcodec -lavutil -lswscale -lturbojpeg -lz -llog4cpp -ltinyxml2 -lpthread
       -Wl,--wrap=ioctl -Wl,--wrap=read -Wl,--wrap=open -Wl,--wrap=open64 -Wl,--wrap=close -Wl,--wrap=mount -Wl,--wrap=umount -Wl,--wrap=umount2 -Wl,--wrap=statfs -Wl,--wrap=statfs64
  SEEDS ${CMAKE_CURRENT_LIST_DIR}/seeds
  MAX_TIME 30)
