# The raw video and audio receivers into a real writer, in a sandboxed host
# (switch requests, the audio-mix board). Their sources, and those of what
# they call in the decoder, are built with AddressSanitizer and UBSan: the
# datagrams are hostile input.
set(kiv_raw_sources ${CMAKE_SOURCE_DIR}/decoder/rawvediostreamreceiver.cpp
  ${CMAKE_SOURCE_DIR}/decoder/rawaudiostreamreceiver.cpp ${CMAKE_SOURCE_DIR}/decoder/rawpacket.cpp
  ${CMAKE_SOURCE_DIR}/decoder/streamdatahandler.cpp ${CMAKE_SOURCE_DIR}/decoder/handleraudiomixer.cpp
  ${CMAKE_SOURCE_DIR}/decoder/switchoptlist.cpp ${CMAKE_SOURCE_DIR}/decoder/recvspeifps.cpp)
kiv_add_gtest(test_decoder_rawreceivers SOURCES test_rawreceivers.cpp ${kiv_raw_sources} ${kiv_writer_sources}
  LIBS encoder common kiv_mixboard kiv_testsupport SANDBOX)
target_include_directories(test_decoder_rawreceivers PRIVATE ${CMAKE_SOURCE_DIR}/decoder)
if(NOT KIV_TSAN AND NOT KIV_ASAN)
  target_compile_options(test_decoder_rawreceivers PRIVATE -fsanitize=address,undefined -fno-sanitize=vptr
    -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  target_link_options(test_decoder_rawreceivers PRIVATE -fsanitize=address,undefined)
endif()
# The encoder's raw sender (libx264 behind the stand-in input, and a tone)
# to the raw receivers, through the datagrams captured on "eth0".
kiv_add_gtest(test_decoder_rawrx_senders SOURCES test_rawrx_senders.cpp LIBS decoder kiv_testsupport SANDBOX)
target_include_directories(test_decoder_rawrx_senders PRIVATE ${CMAKE_SOURCE_DIR}/tests/encoder)
