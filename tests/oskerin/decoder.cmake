# The IP decoder's controller: event word, priorities, virtual output
# layout and display rate, window lists and crops, and its build of the
# stream writer, against the media stand-in in an IP decoder host (simctl
# reads the composed virtual output from the board file).
kiv_add_gtest(test_oskerin_decoder
  SOURCES test_decoder_events.cpp test_decoder_vvo.cpp test_decoder_crop.cpp test_decoder_writer.cpp
  LIBS oskerin kiv_media kiv_board kiv_testsupport
  SANDBOX HOST_ARGS --board-kind ipdecoder)
target_compile_definitions(test_oskerin_decoder PRIVATE SIMCTL_PATH="$<TARGET_FILE:simctl>")
target_include_directories(test_oskerin_decoder PRIVATE ${CMAKE_SOURCE_DIR}/tests/platform ${CMAKE_SOURCE_DIR}/tests/decoder)
add_dependencies(test_oskerin_decoder simctl)
