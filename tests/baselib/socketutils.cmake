# In a sandboxed host: the test adds interfaces of its own beside "eth0".
kiv_add_gtest(test_baselib_socketutils SOURCES test_socketutils.cpp LIBS baselib SANDBOX)
