# The encoder-recorder's HDCP build as a process in an appliance host (board
# kind "encrec"; the MAC gives its stream groups), one long run of its
# differences, a disk inserted among them.
kiv_add_script_test(test_programs_encrec_hdcp COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/encrec_hdcp_run.sh SANDBOX
  TIMEOUT 600 HOST_ARGS --hostname Pelvar-020000123456 --mac 02:00:00:12:34:56 --board-kind encrec)
