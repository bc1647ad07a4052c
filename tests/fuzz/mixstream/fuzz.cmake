# The network audio mixer's receive path: any datagrams into its two channel
# streams and their output, seeded with paired groups, a loss on one
# channel, and short, long and foreign datagrams.
set(mixstream_baselib_names)
foreach(src socket udpsocket eventcontext eventthread selectevent task taskthread taskthreadpool timeouttask timeouttaskthread
            igmpreporter netutils globals thread mutex mutexrw cond reftable heap queue osclock fatalcheck
            logger socketutils stringparser plstring idletask idletaskthread syncqueue paramtable xmlparamfile safesave)
  list(APPEND mixstream_baselib_names ${src}.cpp)
endforeach()
kiv_fuzz_lib_sources(mixstream_baselib baselib ${mixstream_baselib_names})
kiv_fuzz_lib_sources(mixstream_encoder encoder audiomixstream.cpp audiomixoutput.cpp audiomixpacket.cpp streamsender.cpp)
kiv_add_fuzz(mixstream
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_mixstream.cpp
  LIBS_SOURCES ${mixstream_encoder} ${mixstream_baselib}
  INCLUDES ${CMAKE_SOURCE_DIR}/encoder ${CMAKE_SOURCE_DIR}/common ${CMAKE_SOURCE_DIR}/mpp
           ${CMAKE_SOURCE_DIR}/platform/include
  LINK -ltinyxml2 -llog4cpp -lpthread
  SEEDS ${CMAKE_CURRENT_LIST_DIR}/seeds
  MAX_TIME 30)
