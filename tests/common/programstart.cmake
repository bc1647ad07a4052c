# The programs' shared start-up: the runtime threads from a pool table (its
# own process, since the runtime starts once), and the signal callbacks.
kiv_add_gtest(test_common_programstart SOURCES test_programstart.cpp LIBS common kiv_testsupport)
kiv_add_gtest(test_common_handlesig SOURCES test_handlesig.cpp LIBS common kiv_testsupport)
# The programs' shared end, in a process of its own too (the runtime ends
# once), in a sandboxed host: its local event task takes the programs' port.
kiv_add_gtest(test_common_programstop SOURCES test_programstop.cpp LIBS common kiv_testsupport SANDBOX)
