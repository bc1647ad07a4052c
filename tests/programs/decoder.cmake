# The generic decoder as a process in a decoder host, with a lite encoder
# host on the same bridge as its source: the command line, the no-source
# picture and its wall tile, the OSD layers, the local events, HDMI sinks,
# the stream with its status keys, statistics, audio mute and switch, a
# lost stream, SIGIO and SIGTERM, in one run.
kiv_add_script_test(test_programs_decoder COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/decoder_scenario.sh TIMEOUT 600)
