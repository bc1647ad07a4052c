# The generic decoder as a process in a decoder host, in three parts that
# each start the program once: its command line; the no-source picture and
# its wall tile, the OSD layers, the local events and HDMI sinks on the
# host alone; and, with a lite encoder host on the same bridge as its
# source, the stream with its status keys, statistics, audio mute and
# switch, the output HDCP, the live crop, a lost stream and a plain TS.
# The last two end with SIGIO and SIGTERM.
kiv_add_script_test(test_programs_decoder_cli COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/decoder_scenario.sh decoder cli
  TIMEOUT 300)
kiv_add_script_test(test_programs_decoder_local COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/decoder_scenario.sh decoder local
  TIMEOUT 900)
kiv_add_script_test(test_programs_decoder_stream
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/decoder_scenario.sh decoder stream TIMEOUT 900)
# Its second build through the stream part, with the crop checks of a build
# that never crops the live picture.
kiv_add_script_test(test_programs_decoder_nocrop
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/decoder_scenario.sh decoder_nocrop stream TIMEOUT 900)
