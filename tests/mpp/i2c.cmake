kiv_add_gtest(test_mpp_i2c_kivi2c SOURCES test_i2c_kivi2c.cpp LIBS mpp kiv_testsupport)
# The bus semaphore is one per IPC namespace: these run each in its own host.
kiv_add_gtest(test_mpp_i2c_pca9547 SOURCES test_i2c_pca9547.cpp LIBS mpp kiv_testsupport SANDBOX)
kiv_add_gtest(test_mpp_i2c_lockloss SOURCES test_i2c_lockloss.cpp LIBS mpp kiv_testsupport SANDBOX)
