# The on-screen display: renderer, pictures and the regions on a 1280 x 720
# output, in the sandbox (font at its fixed path, /usr/local/share, eth0 with
# a known address and MAC, the board's /dev/fb*); simctl saves the output.
find_package(PNG REQUIRED)
find_package(Freetype REQUIRED)
set(kiv_osd_tests test_osd_render.cpp test_osd_display.cpp)
set(kiv_osd_host --addr 10.0.0.31/24 --mac 02:00:00:00:1f:01)
kiv_add_gtest(test_common_osd SOURCES ${kiv_osd_tests} LIBS common kiv_testsupport PNG::PNG
  SANDBOX HOST_ARGS ${kiv_osd_host} SIMCTL)
# The same tests with the display's own sources built with AddressSanitizer:
# every canvas, bitmap and picture write they make is checked (the sanitizer
# builds of the whole tree cover this themselves).
if(NOT KIV_ASAN AND NOT KIV_TSAN)
# The display's sources as the common library builds them.
get_target_property(kiv_osd_sources common SOURCES)
list(FILTER kiv_osd_sources INCLUDE REGEX "/osd_hifb/[^/]*\\.cpp$")
kiv_add_gtest(test_common_osd_asan SOURCES ${kiv_osd_tests} ${kiv_osd_sources}
  LIBS mpp kiv_testsupport Freetype::Freetype PNG::PNG SANDBOX HOST_ARGS ${kiv_osd_host} SIMCTL NO_PCH)
kiv_test_includes(test_common_osd_asan ${CMAKE_SOURCE_DIR}/common/osd_hifb)
target_compile_options(test_common_osd_asan PRIVATE -fsanitize=address -fno-omit-frame-pointer)
target_link_options(test_common_osd_asan PRIVATE -fsanitize=address)
endif()
