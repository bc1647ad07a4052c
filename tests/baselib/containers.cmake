kiv_add_gtest(test_baselib_containers SOURCES test_containers.cpp LIBS baselib TIMEOUT 60)
kiv_add_gtest(test_baselib_thread SOURCES test_thread.cpp LIBS baselib TIMEOUT 60)
