# The generic decoder as a process in a decoder host, with a lite encoder
# host on the same bridge as its source: the command line, the no-source
# picture and its wall tile, the OSD layers, the local events, HDMI sinks,
# the stream with its status keys, statistics, audio mute and switch, the
# output HDCP, the live crop, a lost stream, a plain TS, SIGIO and SIGTERM,
# in one run.
kiv_add_script_test(test_programs_decoder COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/decoder_scenario.sh decoder
  TIMEOUT 900)
# Its second build through the same steps, with the crop checks of a build
# that never crops the live picture.
kiv_add_script_test(test_programs_decoder_nocrop
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/decoder_scenario.sh decoder_nocrop TIMEOUT 900)
