#!/bin/bash
# The programming-error checks of the programs and of their drivers are in
# the built programs: their texts are among the constant data (a plain
# assert under NDEBUG would leave none of them).
# Usage: release_checks.sh ENCODERLITE ENCREC DECODER
set -u
source "$(dirname "$0")/../sandbox/common.sh"
strings_of() { readelf -p .rodata "$1" 2>/dev/null; }
# holds_checks NAME PROGRAM TEXT...
holds_checks() {
  local name=$1 text
  text=$(strings_of "$2")
  shift 2
  check "$name holds its constant data" test -n "$text"
  for want in "$@"; do
    check "$name holds the check \"$want\"" grep -qF -- "$want" <<<"$text"
  done
}
# The lite encoder's controller and its ADV7441 driver.
holds_checks encoderlite "$1" "Bool CEncoder_l::StartWork()" "virtual void CEncoder_l::Entry()" \
  "0 == m_pStreamSender" "i_pSignal && o_pStd" "get_vgastd"
# The encoder-recorder's own checks and its ADV7844 driver's.
holds_checks encrec "$2" "m_s32Fd < 0" "__null != pMicFrame" "i_pTiming != nullptr && o_ps32Code != nullptr" \
  "io_pSync != nullptr" "o_pu16Channels != nullptr" "adv784x_audio_hdmi_channel_get"
# The reception library's frame-time writer, in the generic decoder.
holds_checks decoder "$3" "pFrm != nullptr" "ReleaseDue"
finish
