#!/bin/bash
# The programming-error checks of the lite encoder and of its ADV7441 driver
# are in the built program: their texts are among its constant data (a plain
# assert under NDEBUG would leave none of them).
# Usage: release_checks.sh ENCODERLITE
set -u
source "$(dirname "$0")/../sandbox/common.sh"
strings_of() { readelf -p .rodata "$1" 2>/dev/null; }
text=$(strings_of "$1")
check "encoderlite holds its constant data" test -n "$text"
for want in "Bool CEncoder_l::StartWork()" "virtual void CEncoder_l::Entry()" "0 == m_pStreamSender" \
            "i_pSignal && o_pStd" "get_vgastd"; do
  check "encoderlite holds the check \"$want\"" grep -qF -- "$want" <<<"$text"
done
finish
