# The stream writers over a byte string of writer calls (video frames of any
# size, type and GOP values, audio of any rate and length, time-outs, crop
# and monitor texts, settings, timed-writer runs) against the media
# stand-in, seeded with a few typical sequences.
kiv_fuzz_all_lib_sources(avwriter_libs mpp kiv_media kiv_board baselib)
kiv_fuzz_lib_sources(avwriter_common common avframe.cpp audio_player.cpp frameratectrl.cpp linkled.cpp statistics.cpp)
kiv_fuzz_lib_sources(avwriter_decoder decoder avstreamwriter.cpp frametimewriter.cpp)
kiv_add_fuzz(avwriter
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_avwriter.cpp
  LIBS_SOURCES ${avwriter_libs} ${avwriter_common} ${avwriter_decoder}
  INCLUDES ${CMAKE_SOURCE_DIR}/decoder ${CMAKE_SOURCE_DIR}/common ${CMAKE_SOURCE_DIR}/mpp
           ${CMAKE_SOURCE_DIR}/platform/include ${CMAKE_SOURCE_DIR}/platform/media ${CMAKE_SOURCE_DIR}/platform/board
  LINK -lx264 -lavcodec -lavutil -lswscale -lturbojpeg -lz -llog4cpp -ltinyxml2 -lpthread
       -Wl,--wrap=ioctl -Wl,--wrap=read -Wl,--wrap=open -Wl,--wrap=open64 -Wl,--wrap=close -Wl,--wrap=mount -Wl,--wrap=umount -Wl,--wrap=umount2 -Wl,--wrap=statfs -Wl,--wrap=statfs64
  SEEDS ${CMAKE_CURRENT_LIST_DIR}/seeds
  MAX_TIME 30)
