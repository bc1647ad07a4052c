kiv_add_gtest(test_baselib_strings SOURCES test_strings.cpp LIBS baselib)

# The same tests with the string code itself built under AddressSanitizer, so
# any read outside a table or a view fails the run (the sanitizer builds of
# the whole tree cover this themselves).
if(NOT KIV_ASAN AND NOT KIV_TSAN)
kiv_add_gtest(test_baselib_strings_asan
  SOURCES test_strings.cpp ${CMAKE_SOURCE_DIR}/baselib/plstring.cpp ${CMAKE_SOURCE_DIR}/baselib/stringparser.cpp
  LIBS baselib)
target_compile_options(test_baselib_strings_asan PRIVATE -fsanitize=address -fno-omit-frame-pointer)
target_link_options(test_baselib_strings_asan PRIVATE -fsanitize=address)
endif()
