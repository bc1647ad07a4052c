# The lite encoder as a process in an appliance host (board kind
# "encoderlite"), with a second host that captures its streams: the command
# line, start-up on HDMI, the streams, the local events, a lost signal,
# SIGTERM and the work LED of two more models, in one run.
add_executable(encoderlite_edid encoderlite_edid.cpp)
target_link_libraries(encoderlite_edid PRIVATE extdrv_adv7441)
kiv_add_script_test(test_programs_encoderlite COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/encoderlite_scenario.sh TIMEOUT 900)
