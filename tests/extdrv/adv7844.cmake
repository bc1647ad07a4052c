# The receivers' driver against the board's models, in its own appliance host
# (the bus semaphore is one per IPC namespace); simctl reads the board from outside.
# ALONE: the driver's register tables (adv784x.h) have the names of the
# ADV7441 driver's, whose tests share this folder.
kiv_add_gtest(test_extdrv_adv7844 SOURCES test_adv7844.cpp LIBS extdrv_adv7844 kiv_board kiv_testsupport SANDBOX SIMCTL
  ALONE)
kiv_test_definitions(test_extdrv_adv7844 GOLDEN_DIR="${CMAKE_CURRENT_SOURCE_DIR}/adv7844_golden")
