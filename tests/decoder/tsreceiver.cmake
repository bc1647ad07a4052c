# The TS receiver in front of a real stream writer. Its sources, the
# writers' and the header reader's are compiled into the test with
# AddressSanitizer and UBSan: datagrams from the network are read in place.
set(kiv_tsreceiver_sources ${kiv_writer_sources} ${CMAKE_SOURCE_DIR}/decoder/tsstreamreceiver.cpp
  ${CMAKE_SOURCE_DIR}/decoder/bitrateinfo.cpp ${CMAKE_SOURCE_DIR}/decoder/frameinfoparser.cpp
  ${CMAKE_SOURCE_DIR}/decoder/streamdatahandler.cpp ${CMAKE_SOURCE_DIR}/decoder/handleraudiomixer.cpp
  ${CMAKE_SOURCE_DIR}/decoder/switchoptlist.cpp ${CMAKE_SOURCE_DIR}/decoder/recvspeifps.cpp)
kiv_writer_test(test_decoder_tsstreamreceiver SOURCES test_tsstreamreceiver.cpp ${kiv_tsreceiver_sources}
  LIBS encoder common kiv_testsupport)
if(NOT KIV_TSAN AND NOT KIV_ASAN)
  target_compile_options(test_decoder_tsstreamreceiver PRIVATE -fsanitize=undefined -fno-sanitize-recover=undefined)
  target_link_options(test_decoder_tsstreamreceiver PRIVATE -fsanitize=undefined)
endif()
# The TS stream sender's datagrams of the stand-in encoder's H.264 and a
# tone, in a sandboxed host (the sender sends on eth0, a tap takes its
# datagrams), against what ffprobe reads of the same stream.
kiv_writer_test(test_decoder_tsrx_senders SOURCES test_tsrx_senders.cpp ${kiv_tsreceiver_sources}
  ${CMAKE_SOURCE_DIR}/decoder/autodetectstreamhandler.cpp
  LIBS encoder common kiv_testsupport SANDBOX TIMEOUT 300 HOST_ARGS --mac 00:11:22:33:44:66 --addr 10.0.0.6/24)
target_include_directories(test_decoder_tsrx_senders PRIVATE ${CMAKE_SOURCE_DIR}/tests/encoder
  ${CMAKE_SOURCE_DIR}/tests/tslib)
if(NOT KIV_TSAN AND NOT KIV_ASAN)
  target_compile_options(test_decoder_tsrx_senders PRIVATE -fsanitize=undefined -fno-sanitize-recover=undefined)
  target_link_options(test_decoder_tsrx_senders PRIVATE -fsanitize=undefined)
endif()
