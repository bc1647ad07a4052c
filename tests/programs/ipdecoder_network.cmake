# Four encoder hosts feeding the IP decoder across a bridge: single source
# in both transports, the source switch with the special I-frame, a lost
# stream, the video wall and its changes, the re-encoded wall shown by a
# second decoder host, and every host's clean end, in one run.
kiv_add_script_test(test_programs_ipdecoder_network COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/ipdecoder_network.sh
  TIMEOUT 900)
