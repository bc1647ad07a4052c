# The scripts a newcomer runs answer -h and --help with their usage and do
# nothing else (nothing set up, built, started or written).
kiv_add_script_test(test_sandbox_scripthelp COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/scripthelp.py TIMEOUT 120)
