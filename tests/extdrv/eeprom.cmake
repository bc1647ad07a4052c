# Also drives the chip from outside with the real simctl.
kiv_add_gtest(test_extdrv_eeprom SOURCES test_eeprom.cpp LIBS extdrv_eeprom kiv_board kiv_testsupport SIMCTL)
