#!/usr/bin/env python3
"""The scripts a newcomer runs answer -h and --help with their usage on
stdout and exit 0, doing nothing else: no file in the working folder, no
build folder, no bridge state of kivhost, and no command started that sets
up, builds, tests or makes a host. Those commands are replaced by stubs
(first in PATH) that note their start; the scripts' own helpers
(scripts/setup.sh, scripts/build.sh...) start them in turn. Each runs as a
copy in a folder of its own, a tree with nothing but scripts/, so that one
that goes on to its work writes there (a build folder, docs/testcosts.md),
never into the checkout; it fails here, within a bounded time
(KIV_WAIT_SCALE stretches it), its whole process group ended.
"""
import os
import shutil
import signal
import subprocess
import sys
import tempfile

TOP = os.environ.get('KIV_SOURCE_DIR') or \
    os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

SCRIPTS = ['run.sh', 'test.sh', 'setup.sh', 'build.sh', 'sanitize.sh', 'testcosts.sh',
           'kivhost', 'shellcheck.sh', 'checkformat.sh', 'checkdocs.py', 'sinkedid.py']

# What the scripts start to do their work.
STUBS = ['apt-get', 'sudo', 'dpkg-query', 'cmake', 'ctest', 'make', 'ninja', 'time', 'setsid',
         'unshare', 'nsenter', 'ip', 'mount', 'flock', 'find', 'xargs', 'shellcheck',
         'clang-format', 'git', 'nice', 'env']


def make_stubs(folder, log):
    for name in STUBS:
        path = os.path.join(folder, name)
        with open(path, 'w') as f:
            f.write('#!/bin/sh\necho "%s $*" >>"%s"\n' % (name, log))
        os.chmod(path, 0o755)


def run_one(script, flag, bound):
    """The faults of one answer, empty when it holds."""
    with tempfile.TemporaryDirectory(prefix='kivtest-scripthelp.') as work:
        cwd, stubs, top = (os.path.join(work, n) for n in ('cwd', 'stubs', 'top'))
        os.mkdir(cwd)
        os.mkdir(stubs)
        shutil.copytree(os.path.join(TOP, 'scripts'), os.path.join(top, 'scripts'), symlinks=True)
        log = os.path.join(work, 'started')
        make_stubs(stubs, log)
        env = dict(os.environ, PATH=stubs + ':' + os.environ['PATH'],
                   KIVHOST_STATE_DIR=os.path.join(work, 'bridges'))
        for name in ('KIV_BUILD_DIR', 'KIV_COSTS_DIR', 'KIV_BUILD_TARGETS'):
            env.pop(name, None)
        proc = subprocess.Popen([os.path.join(top, 'scripts', script), flag], cwd=cwd, env=env,
                                stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, universal_newlines=True,
                                start_new_session=True)
        faults = []
        try:
            out, err = proc.communicate(timeout=bound)
        except subprocess.TimeoutExpired:
            faults.append('still running after %d s' % bound)
            out = err = ''
        finally:
            try:
                os.killpg(proc.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            proc.wait()
        if not faults and proc.returncode != 0:
            faults.append('exit status %d' % proc.returncode)
        if not faults and (len(out.splitlines()) < 2 or script not in out):
            faults.append('no usage naming %s on stdout: %r' % (script, out[:200]))
        if err:
            faults.append('wrote to stderr: %r' % err[:200])
        if os.path.exists(log):
            with open(log) as f:
                faults.append('started: ' + '; '.join(f.read().splitlines()[:5]))
        for name, what, keep in (('cwd', 'working folder', []), ('top', 'tree', ['scripts']),
                                 ('bridges', 'bridge state folder', [])):
            path = os.path.join(work, name)
            left = sorted(set(os.listdir(path)) - set(keep)) if os.path.isdir(path) else []
            if left:
                faults.append('left in its %s: %s' % (what, ', '.join(left)))
        return faults


def main():
    bound = 20 * int(os.environ.get('KIV_WAIT_SCALE', '1') or 1)
    failed = 0
    for script in SCRIPTS:
        for flag in ('--help', '-h'):
            faults = run_one(script, flag, bound)
            if faults:
                failed += 1
                print('FAIL scripts/%s %s: %s' % (script, flag, '; '.join(faults)))
            else:
                print('ok   scripts/%s %s' % (script, flag))
    print('%d answered, %d failed' % (2 * len(SCRIPTS) - failed, failed))
    return 1 if failed else 0


if __name__ == '__main__':
    sys.exit(main())
