# The decoders' receive chain over datagram sequences: format detection, the
# TS and raw video receivers, a raw audio receiver and a real stream writer
# (decoder channel not started) against the media stand-in, with and
# without the generic decoder's hooks, seeded with
# crafted TS datagrams (bare and behind frame information headers, hostile
# LPCM), raw video and audio datagrams in every layout, and an ffmpeg stream
# cut into datagrams.
add_executable(fuzz_rxchain_seedgen ${CMAKE_CURRENT_LIST_DIR}/seedgen.cpp)
target_link_libraries(fuzz_rxchain_seedgen PRIVATE tslib kiv_testsupport)
kiv_fuzz_all_lib_sources(rxchain_libs mpp kiv_media kiv_board baselib)
kiv_fuzz_lib_sources(rxchain_common common avframe.cpp audio_player.cpp frameratectrl.cpp linkled.cpp statistics.cpp
  dynamicbuf.cpp app_common.cpp speiframereq.cpp ep91a1kcontroller.cpp hdcpchipcontroller.cpp frameinfoheader.cpp)
kiv_fuzz_lib_sources(rxchain_decoder decoder avstreamwriter.cpp frametimewriter.cpp tsstreamreceiver.cpp bitrateinfo.cpp
  frameinfoparser.cpp streamdatahandler.cpp autodetectstreamhandler.cpp switchoptlist.cpp
  recvspeifps.cpp rawvediostreamreceiver.cpp rawaudiostreamreceiver.cpp rawpacket.cpp
  autodetectstreamreceiveandwriter.cpp streamreceiveandwriter.cpp streamreceiver.cpp
  multicastleave.cpp txbackupinfo.cpp)
kiv_fuzz_lib_sources(rxchain_program generic_decoder_parts decoderbuild.cpp)
kiv_fuzz_lib_sources(rxchain_tslib tslib itsparser.cpp tsparser.cpp tspacket.cpp tspacketheader.cpp tsadaptationfield.cpp
  tspes.cpp tspsibase.cpp tspsipas.cpp tspsicas.cpp tspsipms.cpp tsdescriptorbase.cpp tscrc32.cpp
  tstypes.cpp)
kiv_add_fuzz(rxchain
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_rxchain.cpp
  LIBS_SOURCES ${rxchain_libs} ${rxchain_common} ${rxchain_decoder} ${rxchain_program} ${rxchain_tslib}
  INCLUDES ${CMAKE_SOURCE_DIR}/decoder ${CMAKE_SOURCE_DIR}/generic_decoder ${CMAKE_SOURCE_DIR}/common ${CMAKE_SOURCE_DIR}/mpp
           ${CMAKE_SOURCE_DIR}/platform/include ${CMAKE_SOURCE_DIR}/platform/media ${CMAKE_SOURCE_DIR}/platform/board
  LINK -lx264 -lavcodec -lavutil -lswscale -lturbojpeg -lz -llog4cpp -ltinyxml2 -lpthread
       -Wl,--wrap=ioctl -Wl,--wrap=read -Wl,--wrap=open -Wl,--wrap=open64 -Wl,--wrap=close -Wl,--wrap=mount -Wl,--wrap=umount -Wl,--wrap=umount2 -Wl,--wrap=statfs -Wl,--wrap=statfs64
  SEEDS ${CMAKE_CURRENT_LIST_DIR}/seeds
  SEED_COMMAND ${CMAKE_CURRENT_LIST_DIR}/genseeds.sh $<TARGET_FILE:fuzz_rxchain_seedgen>
  SEED_DEPENDS fuzz_rxchain_seedgen
  MAX_TIME 30)
