#!/bin/sh
# usage: scripts/testcosts.sh [scripts/test.sh argument...]   (-h, --help: this text)
#
# Regenerates docs/testcosts.md, what the test command costs: runs
# scripts/test.sh (arguments go to it) with each test's and each phase's
# wall, user and system time kept (KIV_COSTS_DIR), then writes the phases
# (the builds' CPU among them) and one row per test, the plain tree's and
# each gate's time side by side, the costliest in CPU first, and what the
# machine's kernel cost after the run (test.sh's last line: a run's system
# share depends on it). The run's status is test.sh's; the table is written
# either way.
case "${1:-}" in
  -h | --help) sed -n '2,/^[^#]/s/^# \{0,1\}//p' "$0"; exit 0 ;;
esac
set -e
top=$(cd "$(dirname "$0")/.." && pwd)
dir=${KIV_BUILD_DIR:-$top/build}/costs
rm -rf "$dir"
mkdir -p "$dir"
status=0
KIV_COSTS_DIR=$dir "$top/scripts/test.sh" "$@" || status=$?
kernel=$(cat "$dir/kernel.txt" 2>/dev/null) || kernel=
python3 - "$dir" "$(nproc)" "$(git -C "$top" rev-parse --short HEAD 2>/dev/null || echo '?')" "${kernel:-not measured}" \
  >"$top/docs/testcosts.md" <<'PY'
import os, sys

folder, cpus, rev, kernel = sys.argv[1:5]
trees = ["plain", "address", "thread"]

def rows(path):
    out = {}
    if os.path.exists(path):
        for line in open(path):
            f = line.split()
            if len(f) == 4:
                # A test run twice (a repeat) keeps its costlier run.
                v = tuple(float(x) for x in f[1:])
                if f[0] not in out or v[1] + v[2] > out[f[0]][1] + out[f[0]][2]:
                    out[f[0]] = v
    return out

phases = rows(os.path.join(folder, "phases.txt"))
tests = {t: rows(os.path.join(folder, t + ".txt")) for t in trees}
names = set().union(*[set(v) for v in tests.values()])
cpu = lambda v: v[1] + v[2] if v else 0.0
total = {n: sum(cpu(tests[t].get(n)) for t in trees) for n in names}

print("# What the test command costs\n")
print("Written by `scripts/testcosts.sh` (a whole `scripts/test.sh` run with "
      "every test's time kept) on %s processors at %s; do not edit by hand. "
      "Seconds; CPU is user + system, as GNU time counts them for every "
      "process a test or phase waited for.\n" % (cpus, rev))
print("The machine's kernel after the run (`bench_kernelcost`, each against "
      "the same work done without entering the kernel): %s.\n" % kernel)
print("## Phases\n")
print("| phase | wall | user | system | CPU |")
print("|---|---:|---:|---:|---:|")
for p, v in phases.items():
    print("| %s | %.0f | %.0f | %.0f | %.0f |" % (p, v[0], v[1], v[2], cpu(v)))
u = sum(v[1] for v in phases.values())
s = sum(v[2] for v in phases.values())
print("| all | | %.0f | %.0f | %.0f (%.0f min, system %.0f %%) |\n"
      % (u, s, u + s, (u + s) / 60, 100 * s / (u + s) if u + s else 0))
print("## Tests, costliest first\n")
for t in trees:
    c = sum(cpu(v) for v in tests[t].values())
    print("- %s: %d tests, %.0f CPU-seconds" % (t, len(tests[t]), c))
print()
print("| test | CPU, all trees | plain wall | plain user | plain system | "
      "address wall | address CPU | thread wall | thread CPU |")
print("|---|---:|---:|---:|---:|---:|---:|---:|---:|")
fmt = lambda x: "" if x is None else "%.1f" % x
for n in sorted(names, key=lambda n: -total[n]):
    p, a, th = (tests[t].get(n) for t in trees)
    print("| %s | %.1f | %s | %s | %s | %s | %s | %s | %s |" % (
        n, total[n], fmt(p and p[0]), fmt(p and p[1]), fmt(p and p[2]),
        fmt(a and a[0]), fmt(a and cpu(a)), fmt(th and th[0]), fmt(th and cpu(th))))
PY
exit $status
