# The IP decoder program's routines in an IP decoder host: the DIP value
# and output type, the audio chips' rows, the event callback's vocabulary
# against the program's own controller, and the pipelines walked by the
# event thread while the running controller rebuilds them. One host; the
# sanitizer gates run it over their instrumented trees.
kiv_add_gtest(test_ipdecoder_app SOURCES test_ipdecoder_app.cpp
  LIBS ipdecoder_parts kiv_media kiv_board kiv_testsupport SANDBOX HOST_ARGS --board-kind ipdecoder SIMCTL)
