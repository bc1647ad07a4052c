# The VGA monitor's preferred timing from EDID fixtures, and the monitor
# thread in an IP decoder host whose monitor simctl plugs and unplugs.
kiv_add_gtest(test_ipdecoder_vga SOURCES test_vga.cpp LIBS ipdecoder_parts kiv_board kiv_testsupport
  SANDBOX HOST_ARGS --board-kind ipdecoder SIMCTL)
