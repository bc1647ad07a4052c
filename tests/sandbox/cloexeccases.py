#!/usr/bin/env python3
"""The close-on-exec check (scripts/checkcloexec.py) on a small tree made
here: a product source with a call of each kind, with and without the flag,
fails with the file:line of each call that lacks it and of nothing else;
the same tree with every call mended passes; sources outside the product's
folders are not read.

  cloexeccases.py CHECKCLOEXEC
"""
import os
import subprocess
import sys
import tempfile

# (line, expected report or None) in order; the planted source is their
# lines, numbered from 1.
PLANTED = [
    ('#include <fstream>', None),
    ('int a = open(path, O_RDWR);', 'open without O_CLOEXEC'),
    ('int b = open(path, O_RDWR | O_CLOEXEC);', None),
    ('int c = ::open(path,', 'open without O_CLOEXEC'),
    ('               O_RDONLY | O_NONBLOCK);', None),
    ('int d = openat(dir, name, O_RDONLY);', 'openat without O_CLOEXEC'),
    ('int e = creat(path, 0644);', 'creat opens without close-on-exec (open with O_CLOEXEC instead)'),
    ('int f = socket(AF_INET, SOCK_DGRAM, 0);', 'socket without SOCK_CLOEXEC'),
    ('int g = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);', None),
    ('int h = socketpair(AF_UNIX, SOCK_STREAM, 0, pair);', 'socketpair without SOCK_CLOEXEC'),
    ('int i = accept(s, nullptr, nullptr);', 'accept opens without close-on-exec (accept4 with SOCK_CLOEXEC instead)'),
    ('int j = accept4(s, nullptr, nullptr, SOCK_NONBLOCK);', 'accept4 without SOCK_CLOEXEC'),
    ('int k = pipe(fds);', 'pipe opens without close-on-exec (pipe2 with O_CLOEXEC instead)'),
    ('int l = pipe2(fds, O_CLOEXEC | O_NONBLOCK);', None),
    ('int m = dup(fd);', 'dup opens without close-on-exec (fcntl F_DUPFD_CLOEXEC instead)'),
    ('int n = dup2(fd, 5);', 'dup2 opens without close-on-exec (dup3 with O_CLOEXEC instead)'),
    ('int o = dup3(fd, 5, 0);', 'dup3 without O_CLOEXEC'),
    ('int p = fcntl(fd, F_DUPFD, 3);', 'fcntl F_DUPFD without close-on-exec (F_DUPFD_CLOEXEC instead)'),
    ('int q = fcntl(fd, F_DUPFD_CLOEXEC, 3);', None),
    ('FILE* r = fopen(path, "r");', 'fopen without "e" in its mode (close-on-exec)'),
    ('FILE* s = std::fopen(path, "rbe");', None),
    ('FILE* t = fopen(path, pszMode);', 'fopen without "e" in its mode (close-on-exec)'),
    ('FILE* u = freopen(path, "w", stdout);', 'freopen without "e" in its mode (close-on-exec)'),
    ('int v = epoll_create(4);', 'epoll_create opens without close-on-exec (epoll_create1 with EPOLL_CLOEXEC instead)'),
    ('int w = eventfd(0, EFD_NONBLOCK);', 'eventfd without EFD_CLOEXEC'),
    ('int x = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC);', None),
    ('int y = inotify_init1(0);', 'inotify_init1 without IN_CLOEXEC'),
    ('int z = mkstemp(name);', 'mkstemp opens without close-on-exec (mkostemp with O_CLOEXEC instead)'),
    ('int aa = mkostemp(name, O_CLOEXEC);', None),
    ('std::ifstream objIn(path);', 'ifstream opens without close-on-exec (fopen with "e" instead)'),
    ('// open(path, O_RDWR) in a comment, and dup(fd) too', None),
    ('LOG_ERROR("open(%s) failed: socket(%d)", path, fd);', None),
    ('m_objFile.open(path); pObj->accept(); CFile::dup(fd);', None),
    ('int open(const char* i_pszPath);', None),
    ('dup2(s32Null, 0); // fd-inherit: the child\'s standard input, set up after fork', None),
    ('dup2(s32Null, 1); // fd-inherit:', 'fd-inherit marker without a reason'),
    ('return socket(AF_INET, SOCK_RAW, 0);', 'socket without SOCK_CLOEXEC'),
    ('FILE* bb = fdopen(fd, "r"); DIR* cc = opendir(path); FILE* dd = popen(cmd, "r");', None),
]
# The same calls mended.
MENDED = [
    'int a = open(path, O_RDWR | O_CLOEXEC);',
    'int f = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);',
    'int i = accept4(s, nullptr, nullptr, SOCK_CLOEXEC);',
    'int k = pipe2(fds, O_CLOEXEC);',
    'int m = fcntl(fd, F_DUPFD_CLOEXEC, 0);',
    'int n = dup3(fd, 5, O_CLOEXEC);',
    'FILE* r = fopen(path, "re");',
    'int v = epoll_create1(EPOLL_CLOEXEC);',
    'int z = mkostemp(name, O_CLOEXEC);',
    'dup2(s32Null, 1); // fd-inherit: the child\'s standard output, set up after fork',
]
# Files outside the folders the check reads (a test, a tool of the
# platform's stand-in that no program links), and one it reads.
OUTSIDE = ['tests/baselib/test_x.cpp', 'platform/simctl/x.cpp', 'scripts/x.c']
INSIDE = 'platform/board/x.cpp'


def write(tree, rel, lines):
    path = os.path.join(tree, rel)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, 'w') as f:
        f.write('\n'.join(lines) + '\n')


def run(checker, tree):
    subprocess.run(['git', 'init', '-q', tree], check=True)
    subprocess.run(['git', '-C', tree, 'add', '-A'], check=True)
    out = subprocess.run([sys.executable, checker, '--root', tree], stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                         universal_newlines=True)
    return out.returncode, out.stdout.splitlines()


def case(name, checker, files, want):
    with tempfile.TemporaryDirectory() as tree:
        for rel, lines in files.items():
            write(tree, rel, lines)
        rc, lines = run(checker, tree)
    want_rc = 1 if want else 0
    got = lines[:-1] if want else []
    if rc != want_rc or got != want:
        print('FAIL %s: status %d (wanted %d)' % (name, rc, want_rc))
        print('  wanted:\n    ' + '\n    '.join(want))
        print('  got:\n    ' + '\n    '.join(lines))
        return 1
    print('ok   %s' % name)
    return 0


def main(checker):
    planted = [line for line, _ in PLANTED]
    want = ['baselib/planted.cpp:%d: %s' % (n + 1, what) for n, (_, what) in enumerate(PLANTED) if what]
    bad = ['int a = open(path, O_RDWR);']
    failed = case('a call of each kind', checker, {'baselib/planted.cpp': planted}, want)
    failed += case('every call mended', checker, {'baselib/mended.cpp': MENDED}, [])
    failed += case('only the product folders', checker, dict({rel: bad for rel in OUTSIDE}, **{INSIDE: bad}),
                   ['%s:1: open without O_CLOEXEC' % INSIDE])
    print('%d failed' % failed)
    return 1 if failed else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1]))
