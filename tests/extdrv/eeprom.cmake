kiv_add_gtest(test_extdrv_eeprom SOURCES test_eeprom.cpp LIBS extdrv_eeprom kiv_board kiv_testsupport)
# Also drives the chip from outside with the real simctl.
target_compile_definitions(test_extdrv_eeprom PRIVATE SIMCTL_PATH="$<TARGET_FILE:simctl>")
add_dependencies(test_extdrv_eeprom simctl)
