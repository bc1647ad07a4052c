# The EP91A1K controller against the chip model of a generic decoder host,
# with the statistics task answering its query port there.
kiv_add_gtest(test_common_ep91a1k SOURCES test_ep91a1kcontroller.cpp LIBS common kiv_board kiv_testsupport
  SANDBOX HOST_ARGS --board-kind decoder --addr 10.0.0.7/24 SIMCTL)
