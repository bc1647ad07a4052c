# The ADV7441 driver against the chip model of a lite encoder board, in its
# own appliance host; simctl and edid-decode read the board from outside.
kiv_add_gtest(test_extdrv_adv7441 SOURCES test_adv7441.cpp test_adv7441std.cpp
              LIBS extdrv_adv7441 kiv_media kiv_board kiv_testsupport mpp SANDBOX HOST_ARGS --board-kind encoderlite SIMCTL)
# A scenario set from outside reaches a running program on the board.
add_executable(adv7441probe adv7441probe.cpp)
target_link_libraries(adv7441probe PRIVATE extdrv_adv7441 kiv_board)
kiv_add_script_test(test_extdrv_adv7441_run COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/adv7441_run.sh
  $<TARGET_FILE:adv7441probe> $<TARGET_FILE:simctl> SANDBOX HOST_ARGS --board-kind encoderlite TIMEOUT 120)
