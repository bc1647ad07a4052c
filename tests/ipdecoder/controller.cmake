# The decoder controller's own thread in an IP decoder host: its loop,
# restart, stop and start-up failures, and (one host per test program) the
# output types driven through their monitors with simctl.
foreach(t work output)
  kiv_add_gtest(test_ipdecoder_controller_${t} SOURCES test_decoder_${t}.cpp
    LIBS ipdecoder_parts kiv_media kiv_board kiv_testsupport SANDBOX HOST_ARGS --board-kind ipdecoder SIMCTL)
endforeach()
