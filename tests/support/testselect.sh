#!/bin/bash
# The choice of a folder's program's tests by their sources: the program of
# tests/support, whose sources are test_waitfor.cpp and test_testselect.cpp.
#   testselect.sh <program>
source "$(dirname "$0")/../sandbox/common.sh"
program=$1

listed() {  # listed <sources> [gtest arguments]: the cases, one a line
  local sources=$1
  shift
  KIV_TEST_SOURCES=$sources "$program" --gtest_list_tests "$@" |
    awk '/^[^ ]/ { suite = $1 } /^  / { print suite $1 }'
}
one_line() { tr '\n' ' '; }

check "one source lists its cases alone" '[ "$(listed test_testselect.cpp | grep -c "^TestSelect\.")" -eq 3 ]'
check "one source lists none of the other's" '[ "$(listed test_testselect.cpp | grep -c "^WaitScale\.")" -eq 0 ]'
check "the other source lists its own" '[ "$(listed test_waitfor.cpp | one_line)" = \
  "WaitScale.TakenFromTheEnvironmentAndStretchingTheBound WaitScale.RefusesAnythingButAWholeNumberFromOneToAThousand " ]'
check "both sources list both" '[ "$(listed test_waitfor.cpp:test_testselect.cpp | wc -l)" -eq 5 ]'
check "a filter narrows a source's cases" \
  '[ "$(listed test_testselect.cpp --gtest_filter="*Filter*:WaitScale.*" | one_line)" = "TestSelect.FilterAsGoogleTestReadsIt " ]'
check "a negative filter too" '[ "$(listed test_testselect.cpp --gtest_filter="-*Environment*" | wc -l)" -eq 2 ]'
check "GTEST_FILTER too" '[ "$(GTEST_FILTER="*Sources*" listed test_testselect.cpp | one_line)" = \
  "TestSelect.SourcesByFileNameAndEveryOneWithoutAList " ]'

# A source the program does not hold is an error, not a run of nothing.
out=$(KIV_TEST_SOURCES=test_none.cpp "$program" 2>&1)
status=$?
check "a source the program lacks fails" '[ $status -ne 0 ]'
check "and says so" '[[ $out == *"no test in this program comes from the sources"* ]]'

# A global environment is added by its own source's runs alone.
out=$(KIV_TEST_SOURCES=test_waitfor.cpp "$program" --gtest_filter='*RefusesAnything*' 2>&1)
status=$?
check "the other source's run passes" '[ $status -eq 0 ]'
check "and sets up no environment of this source" '[[ $out != *"test-select environment"* ]]'
out=$(KIV_TEST_SOURCES=test_testselect.cpp "$program" --gtest_filter='*Environment*' 2>&1)
check "this source's run sets it up" '[[ $out == *"test-select environment set up"* ]]'
finish
