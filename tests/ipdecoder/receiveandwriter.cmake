# An IP decoder window as one process (its receive-and-write pipeline on the
# program's parameter defaults), the reception library's sources built with
# AddressSanitizer, and its two-host run against the test stream source.
get_target_property(kiv_rxpipe_decoder_sources decoder SOURCES)
list(TRANSFORM kiv_rxpipe_decoder_sources PREPEND ${CMAKE_SOURCE_DIR}/decoder/)
add_executable(kiv_rxpipehost rxpipehost.cpp ${kiv_rxpipe_decoder_sources})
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
  kiv_add_script_test(test_ipdecoder_receiveandwriter_e2e COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/receiveandwriter_e2e.sh
    $<TARGET_FILE:kiv_rxpipehost> $<TARGET_FILE:kivstreamtx> TIMEOUT 600)
endif()
