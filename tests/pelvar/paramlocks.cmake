# The parameter file's and table's locks taken by the plug detector against
# every kind of reload, on real threads in one appliance host of the
# encoder-recorder; the mix sender's setting read after the load.
# ALONE: a main of its own.
kiv_add_gtest(test_pelvar_paramlocks SOURCES test_paramlocks.cpp
  LIBS pelvar kiv_board kiv_media kiv_testsupport SANDBOX HOST_ARGS --mac 02:00:00:12:34:56 --addr 10.0.0.9/24 ALONE)
add_dependencies(test_pelvar_paramlocks simctl pelvar_share)
kiv_test_includes(test_pelvar_paramlocks ${CMAKE_SOURCE_DIR}/recorder)
