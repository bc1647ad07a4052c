# The video wall's parameter texts (window lists, wall tile, monitor
# geometry, virtual output format) through the decoder controller's readers
# and crops, with its processing groups on the media stand-in.
kiv_fuzz_all_lib_sources(vwlists_libs mpp kiv_media kiv_board baselib)
kiv_fuzz_lib_sources(vwlists_common common avframe.cpp audio_player.cpp frameratectrl.cpp linkled.cpp statistics.cpp)
kiv_fuzz_lib_sources(vwlists_program ipdecoder_parts decoder.cpp decoder_vvo.cpp decoder_crop.cpp)
kiv_fuzz_lib_sources(vwlists_decoder decoder avstreamwriter.cpp streamreceiveandwriter.cpp)
kiv_add_fuzz(vwlists
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_vwlists.cpp
  LIBS_SOURCES ${vwlists_libs} ${vwlists_common} ${vwlists_program} ${vwlists_decoder}
  INCLUDES ${CMAKE_SOURCE_DIR}/ipdecoder ${CMAKE_SOURCE_DIR}/decoder ${CMAKE_SOURCE_DIR}/common ${CMAKE_SOURCE_DIR}/mpp
           ${CMAKE_SOURCE_DIR}/platform/include ${CMAKE_SOURCE_DIR}/platform/media ${CMAKE_SOURCE_DIR}/platform/board
  LINK -lx264 -lavcodec -lavutil -lswscale -lturbojpeg -lz -llog4cpp -ltinyxml2 -lpthread
       -Wl,--wrap=ioctl -Wl,--wrap=read -Wl,--wrap=open -Wl,--wrap=open64 -Wl,--wrap=close -Wl,--wrap=mount -Wl,--wrap=umount -Wl,--wrap=umount2 -Wl,--wrap=statfs -Wl,--wrap=statfs64
  SEEDS ${CMAKE_CURRENT_LIST_DIR}/seeds
  MAX_TIME 30)
