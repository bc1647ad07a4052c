add_executable(kivskeleton kivskeleton.cpp)
target_link_libraries(kivskeleton PRIVATE common baselib kiv_testsupport)
kiv_add_script_test(test_programs_skeleton COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/skeleton.sh SANDBOX TIMEOUT 120)
