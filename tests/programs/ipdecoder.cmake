# The IP decoder program as a process in an IP decoder host, with a test
# stream source host on the same bridge: the command line, the output type
# from the DIP switch or its setting, CVBS showing the source, the audio
# chips, the event vocabulary, signals and the restarting watchdog, in one
# run.
kiv_add_script_test(test_programs_ipdecoder COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/ipdecoder_scenario.sh TIMEOUT 600)
