#!/bin/sh
# usage: scripts/sanitize.sh thread|address [--gate] [--build-only|--run-only]
#                            [ctest argument...]   (-h, --help: this text)
#
# Builds the tree with a sanitizer into its own build folder and runs tests
# there; any sanitizer report fails the run.
#   scripts/sanitize.sh thread    ThreadSanitizer: base runtime, mpp, common, encoders
#                                 (the lite one and the encoder-recorder too),
#                                 recorder, decoders (the IP decoder too),
#                                 tools and program tests (build-tsan/)
#   scripts/sanitize.sh address   AddressSanitizer + UBSan: every test
#                                 folder (build-asan/)
#
#   --gate        only the test run's gate (scripts/test.sh), with only what
#                 its tests link built: the unit tests of the base runtime,
#                 the tools and every folder whose code starts threads
#                 (encoder, recorder, decoder, generic_decoder, ipdecoder,
#                 pelvar, encoder_l),
#                 with common's and mpp's (the output channels' lock, the
#                 audio counters) under ThreadSanitizer and the TS library's
#                 under AddressSanitizer (common's need the whole media
#                 stand-in built again, which the test run's time cannot
#                 hold; its OSD has an AddressSanitizer build in the plain
#                 run). The multi-host
#                 scenario scripts stay in the full runs.
#   --build-only  configure and build, run nothing
#   --run-only    run the tests of an existing build
# Further arguments go to ctest.
case "${1:-}" in
  -h | --help) sed -n '2,/^[^#]/s/^# \{0,1\}//p' "$0"; exit 0 ;;
esac
set -e
top=$(cd "$(dirname "$0")/.." && pwd)
kind=${1:-}
[ $# -gt 0 ] && shift
gate=0 phase=all
while [ $# -gt 0 ]; do
  case "$1" in
    --gate) gate=1; shift ;;
    --build-only) phase=build; shift ;;
    --run-only) phase=run; shift ;;
    *) break ;;
  esac
done
case "$kind" in
thread)
  build=${KIV_BUILD_DIR:-$top/build-tsan}
  option=-DKIV_TSAN=ON
  folders="support;baselib;mpp;common;encoder;recorder;decoder;generic_decoder;ipdecoder;pelvar;encoder_l;tools;programs"
  # Left to the plain and the AddressSanitizer runs (one reason each):
  # - test_common_parsehandler: a single-threaded parser whose 4 MiB case
  #   regrows its frame buffer packet by packet, which the instrumented
  #   realloc copies each time (minutes, not a second);
  # - test_programs_buttond_run, test_programs_hwdogd_run: their checks are
  #   wall-clock windows of the real daemons (a release of 0.5 s, a watchdog
  #   of 6 s) that an instrumented board tool, started for every look, cannot
  #   keep on a loaded machine;
  # - test_programs_devinfo_run: a single-threaded program on five sandboxed
  #   hosts, all start-up cost and nothing for this run to find;
  # - test_programs_encrec_wire, test_programs_encrec_scenario: their steps
  #   count what the encoder-recorder streams and records within bounds set
  #   for a real-time stream (e.g. 100 datagrams of a source within 60 s),
  #   which its instrumented encoder on a loaded machine does not reach (46
  #   in 60 s at a load of 60), and the second runs over 15 minutes; the
  #   encoder-recorder's threads are the pelvar, encoder and recorder unit
  #   tests', which run here and in the gate.
  exclude='^(test_common_parsehandler|test_programs_(buttond|hwdogd|devinfo|encrec_wire|encrec_scenario)(_run)?)$'
  ;;
address)
  build=${KIV_BUILD_DIR:-$top/build-asan}
  option=-DKIV_ASAN=ON
  # Every folder (an empty list builds them all); the fuzz targets leave
  # themselves out, as they carry their own AddressSanitizer build.
  folders=""
  # Left to the plain run (one reason each):
  # - the checks against ffmpeg and ffprobe, which run the peers' own code
  #   far longer than ours (the parsers meet every input of their fuzz
  #   targets' corpora under AddressSanitizer there too);
  # - test_common_parsehandler: its 4 MiB case regrows the frame buffer
  #   packet by packet, which the instrumented realloc copies each time
  #   (over the test's time, not a second).
  exclude='^(test_tslib_(conform|muxffmpeg|parser_ffmpeg)|test_common_parsehandler)$'
  ;;
*)
  echo "usage: $0 thread|address [ctest arguments]" >&2
  exit 2
  ;;
esac
targets=
if [ $gate = 1 ]; then
  # The folders whose code starts threads.
  threaded="encoder;recorder;decoder;generic_decoder;ipdecoder;pelvar;encoder_l"
  case "$kind" in
    thread) folders="support;baselib;mpp;common;tools;$threaded" ;;
    address) folders="support;baselib;tslib;tools;$threaded" ;;
  esac
  # Left to the full runs (one reason each): the scenario scripts of two
  # sandboxed hosts on a bridge, whose programs' threads the folders' unit
  # tests cover; the receive-and-write one also runs kivstreamtx, which the
  # gate does not build (the programs folder).
  gate_exclude='test_encoder_switch_e2e|test_decoder_reception_e2e|test_ipdecoder_(wall|receiveandwriter)_e2e'
  exclude="$exclude|^($gate_exclude)\$"
  # simctl: the tests that look at the board stand-in run it.
  targets="simctl $(echo "$folders" | sed 's/\([^;]*\)/tests_\1/g; s/;/ /g')"
fi
if [ $phase != run ]; then
  "$top/scripts/setup.sh"
  # -O1: a tenth less compile time than -O2, and the instrumented tests,
  # which mostly wait, take no longer; line tables (-g1) keep the reports'
  # files and lines.
  KIV_BUILD_DIR=$build KIV_BUILD_TARGETS=$targets \
    "$top/scripts/build.sh" $option "-DKIV_TEST_FOLDERS=$folders" \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG"
fi
[ $phase != build ] || exit 0
reports=$build/sanitizer-reports
rm -rf "$reports"
mkdir -p "$reports"
suppressions=$top/scripts/sanitizer
# Reports go to files, so that one written by a daemon a test has killed, or
# by a program whose exit status a script does not check, is still seen.
export TSAN_OPTIONS="log_path=$reports/tsan second_deadlock_stack=1 history_size=4 suppressions=$suppressions/tsan.supp"
export ASAN_OPTIONS="log_path=$reports/asan detect_leaks=1 strict_string_checks=1 suppressions=$suppressions/asan.supp"
export UBSAN_OPTIONS="log_path=$reports/ubsan print_stacktrace=1 halt_on_error=1"
export LSAN_OPTIONS="suppressions=$suppressions/lsan.supp"
# The instrumented programs run several times slower: the scripts' wait
# bounds stretch three times (the tests' time-outs do too), on top of any
# scale the caller set.
export KIV_WAIT_SCALE=$((${KIV_WAIT_SCALE:-1} * 3))
status=0
# KIV_SANITIZE_JOBS: tests run at once (default: one per processor).
(cd "$build" && ctest --output-on-failure -j "${KIV_SANITIZE_JOBS:-$(nproc)}" ${exclude:+-E "$exclude"} "$@") || status=$?
if [ -n "$(ls -A "$reports")" ]; then
  for f in "$reports"/*; do
    echo "==== $f"
    cat "$f"
  done
  echo "sanitizer reports: $(ls "$reports" | wc -l) (in $reports)" >&2
  [ $status -ne 0 ] || status=1
fi
exit $status
