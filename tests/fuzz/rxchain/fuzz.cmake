# The decoders' receive chain over datagram sequences: format detection, the
# TS and raw video receivers, a raw audio receiver and a real stream writer
# (decoder channel not started) against the media stand-in, with and
# without the generic decoder's hooks, seeded with
# crafted TS datagrams (bare and behind frame information headers, hostile
# LPCM), raw video and audio datagrams in every layout, and an ffmpeg stream
# cut into datagrams.
add_executable(fuzz_rxchain_seedgen ${CMAKE_CURRENT_LIST_DIR}/seedgen.cpp)
target_link_libraries(fuzz_rxchain_seedgen PRIVATE tslib kiv_testsupport)
kiv_fuzz_all_lib_sources(rxchain_sources mpp kiv_media kiv_board baselib)
set(rxchain_names)
foreach(src avframe audio_player frameratectrl linkled statistics dynamicbuf app_common speiframereq ep91a1kcontroller)
  list(APPEND rxchain_names ${src}.cpp)
endforeach()
kiv_fuzz_lib_sources(lib_sources common ${rxchain_names})
list(APPEND rxchain_sources ${lib_sources})
set(rxchain_names)
foreach(src avstreamwriter frametimewriter tsstreamreceiver bitrateinfo frameinfoparser streamdatahandler
            autodetectstreamhandler switchoptlist recvspeifps rawvediostreamreceiver rawaudiostreamreceiver rawpacket
            autodetectstreamreceiveandwriter streamreceiveandwriter streamreceiver multicastleave txbackupinfo)
  list(APPEND rxchain_names ${src}.cpp)
endforeach()
kiv_fuzz_lib_sources(lib_sources decoder ${rxchain_names})
list(APPEND rxchain_sources ${lib_sources})
kiv_fuzz_lib_sources(lib_sources generic_decoder_parts decoderbuild.cpp)
list(APPEND rxchain_sources ${lib_sources})
set(rxchain_names)
foreach(src itsparser tsparser tspacket tspacketheader tsadaptationfield tspes tspsibase tspsipas tspsicas tspsipms
            tsdescriptorbase tscrc32 tstypes)
  list(APPEND rxchain_names ${src}.cpp)
endforeach()
kiv_fuzz_lib_sources(lib_sources tslib ${rxchain_names})
list(APPEND rxchain_sources ${lib_sources})
kiv_add_fuzz(rxchain
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_rxchain.cpp
  LIBS_SOURCES ${rxchain_sources}
  INCLUDES ${CMAKE_SOURCE_DIR}/decoder ${CMAKE_SOURCE_DIR}/generic_decoder ${CMAKE_SOURCE_DIR}/common ${CMAKE_SOURCE_DIR}/mpp
           ${CMAKE_SOURCE_DIR}/platform/include ${CMAKE_SOURCE_DIR}/platform/media ${CMAKE_SOURCE_DIR}/platform/board
  LINK -lx264 -lavcodec -lavutil -lswscale -lturbojpeg -lz -llog4cpp -ltinyxml2 -lpthread
       -Wl,--wrap=ioctl -Wl,--wrap=read -Wl,--wrap=open -Wl,--wrap=open64 -Wl,--wrap=close -Wl,--wrap=mount -Wl,--wrap=umount -Wl,--wrap=umount2 -Wl,--wrap=statfs -Wl,--wrap=statfs64
  SEEDS ${CMAKE_CURRENT_LIST_DIR}/seeds
  SEED_COMMAND ${CMAKE_CURRENT_LIST_DIR}/genseeds.sh $<TARGET_FILE:fuzz_rxchain_seedgen>
  SEED_DEPENDS fuzz_rxchain_seedgen
  MAX_TIME 30)
