# The AddressSanitizer gate runs these over the instrumented string code, so
# any read outside a table or a view fails the run.
kiv_add_gtest(test_baselib_strings SOURCES test_strings.cpp LIBS baselib)
