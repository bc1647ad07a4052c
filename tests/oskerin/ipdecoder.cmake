# The IP decoder program's event callback against the program's own
# controller in an IP decoder host: the vocabulary's event bits and the
# pipelines walked by the event thread while the controller rebuilds them.
kiv_add_gtest(test_oskerin_ipdecoder_events SOURCES test_ipdecoder_events.cpp
  LIBS oskerin kiv_media kiv_board kiv_testsupport SANDBOX HOST_ARGS --board-kind ipdecoder)
target_include_directories(test_oskerin_ipdecoder_events PRIVATE ${CMAKE_SOURCE_DIR}/tests/platform)
target_compile_definitions(test_oskerin_ipdecoder_events PRIVATE SIMCTL_PATH="$<TARGET_FILE:simctl>")
add_dependencies(test_oskerin_ipdecoder_events simctl)
