# Receive-and-write pipelines: address lists, construction and names.
kiv_add_gtest(test_decoder_receiveandwriter SOURCES test_streamreceiveandwriter.cpp LIBS decoder kiv_testsupport)
# The auto-detecting pipeline in a sandboxed host.
kiv_add_gtest(test_decoder_receiveandwriter_pipeline SOURCES test_receiveandwriter_pipeline.cpp
  LIBS decoder kiv_testsupport SANDBOX)
# A decoder window as one process, the decoder's sources built with
# AddressSanitizer, and its two-host run against the test stream source.
# The reception library's own sources.
get_target_property(kiv_rxpipe_decoder_sources decoder SOURCES)
list(TRANSFORM kiv_rxpipe_decoder_sources PREPEND ${CMAKE_SOURCE_DIR}/decoder/)
add_executable(kiv_rxpipehost rxpipehost.cpp ${kiv_rxpipe_decoder_sources})
# It runs on the IP decoder's parameter defaults.
target_include_directories(kiv_rxpipehost PRIVATE ${CMAKE_SOURCE_DIR}/decoder ${CMAKE_SOURCE_DIR}/ipdecoder)
target_link_libraries(kiv_rxpipehost PRIVATE encoder common mpp baselib kiv_testsupport)
if(NOT KIV_TSAN AND NOT KIV_ASAN)
  target_compile_options(kiv_rxpipehost PRIVATE -fsanitize=address -fno-omit-frame-pointer)
  target_link_options(kiv_rxpipehost PRIVATE -fsanitize=address)
endif()
add_dependencies(kiv_rxpipehost decoder_share)
# Its sender, kivstreamtx, is built by the programs' test folder: a build of
# some folders only (the sanitizer gates) leaves the test out unless that
# folder is among them.
if(NOT KIV_TEST_FOLDERS OR "programs" IN_LIST KIV_TEST_FOLDERS)
  kiv_add_script_test(test_decoder_receiveandwriter_e2e COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/receiveandwriter_e2e.sh
    $<TARGET_FILE:kiv_rxpipehost> $<TARGET_FILE:kivstreamtx> TIMEOUT 600)
endif()
