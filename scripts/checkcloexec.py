#!/usr/bin/env python3
"""Checks that every descriptor the product's code opens is close-on-exec,
so that a command the programs start (my_system, remoteeventd) inherits
none. Exits 1 and prints "file:line: what" for each call that opens one
without the flag:

- open, open64, openat, openat64 without O_CLOEXEC in their flags; creat;
- socket, socketpair without SOCK_CLOEXEC in the type; accept (accept4
  with SOCK_CLOEXEC instead); accept4 without it;
- pipe (pipe2 with O_CLOEXEC instead); pipe2 without it;
- dup, dup2 (fcntl F_DUPFD_CLOEXEC or dup3 with O_CLOEXEC instead); dup3
  without O_CLOEXEC; fcntl F_DUPFD;
- fopen, fopen64, freopen whose mode is not a string with "e" in it;
- inotify_init, epoll_create (their ...1 forms instead); inotify_init1,
  epoll_create1, eventfd, timerfd_create, signalfd, memfd_create without
  their CLOEXEC flag;
- mkstemp, mkstemps (mkostemp with O_CLOEXEC instead); mkostemp,
  mkostemps without it;
- the C++ file streams (ifstream, ofstream, fstream, filebuf), which open
  without the flag and cannot be given it.

opendir, popen and fdopen are not listed: the C library opens the first two
close-on-exec, and fdopen makes no descriptor. A call whose descriptor is
meant to be inherited (a child's standard input set up with dup2 after
fork) carries a comment "fd-inherit: <why>" on one of its lines; a marker
without a reason is itself reported.

The files are the C and C++ sources git tracks in the product's folders and
in the parts of the platform's stand-in that the programs link (the board's
wraps and the media platform), comments and string contents left out of the
search.

  checkcloexec.py [--root DIR]   (default: the tree of this script)
"""
import os
import re
import subprocess
import sys

FOLDERS = ['baselib', 'mpp', 'tslib', 'common', 'encoder', 'encoder_l', 'recorder', 'decoder', 'generic_decoder',
           'ipdecoder', 'pelvar', 'extdrv', 'tools', 'platform/board', 'platform/media']
EXTENSIONS = ('.c', '.cc', '.cpp', '.h', '.hpp')
MARKER = re.compile(r'fd-inherit:(.*)')

# Call name: (flag the arguments must name, or None: the call never sets
# it; what to use instead, for the report).
CALLS = {
    'open': ('O_CLOEXEC', None),
    'open64': ('O_CLOEXEC', None),
    'openat': ('O_CLOEXEC', None),
    'openat64': ('O_CLOEXEC', None),
    'creat': (None, 'open with O_CLOEXEC'),
    'socket': ('SOCK_CLOEXEC', None),
    'socketpair': ('SOCK_CLOEXEC', None),
    'accept': (None, 'accept4 with SOCK_CLOEXEC'),
    'accept4': ('SOCK_CLOEXEC', None),
    'pipe': (None, 'pipe2 with O_CLOEXEC'),
    'pipe2': ('O_CLOEXEC', None),
    'dup': (None, 'fcntl F_DUPFD_CLOEXEC'),
    'dup2': (None, 'dup3 with O_CLOEXEC'),
    'dup3': ('O_CLOEXEC', None),
    'inotify_init': (None, 'inotify_init1 with IN_CLOEXEC'),
    'inotify_init1': ('IN_CLOEXEC', None),
    'epoll_create': (None, 'epoll_create1 with EPOLL_CLOEXEC'),
    'epoll_create1': ('EPOLL_CLOEXEC', None),
    'eventfd': ('EFD_CLOEXEC', None),
    'timerfd_create': ('TFD_CLOEXEC', None),
    'signalfd': ('SFD_CLOEXEC', None),
    'memfd_create': ('MFD_CLOEXEC', None),
    'mkstemp': (None, 'mkostemp with O_CLOEXEC'),
    'mkstemps': (None, 'mkostemps with O_CLOEXEC'),
    'mkostemp': ('O_CLOEXEC', None),
    'mkostemps': ('O_CLOEXEC', None),
}
# fopen-like calls: the index of the mode argument.
MODE_CALLS = {'fopen': 1, 'fopen64': 1, 'freopen': 1}
STREAMS = re.compile(r'\b(?:basic_)?(?:ifstream|ofstream|fstream|filebuf)\b')
CALL = re.compile(r'\b(%s)\s*\(' % '|'.join(sorted(list(CALLS) + list(MODE_CALLS) + ['fcntl'], key=len, reverse=True)))
# Words after which a name and "(" is still a call, not a declaration.
CALL_AFTER = {'return', 'else', 'do', 'case', 'co_return', 'throw'}


def blank(text):
    """The text with comments and the contents of string and character
    literals replaced by blanks (newlines kept, so offsets and line numbers
    hold), and the comments' text by line number."""
    out = list(text)
    comments = {}
    i, n = 0, len(text)
    line = 1

    def note(start, end):
        nonlocal line
        for k in range(start, end):
            if text[k] == '\n':
                line += 1
            else:
                out[k] = ' '

    while i < n:
        c = text[i]
        if c == '\n':
            line += 1
            i += 1
        elif text.startswith('//', i):
            end = text.find('\n', i)
            end = n if end < 0 else end
            comments[line] = comments.get(line, '') + text[i:end]
            note(i, end)
            i = end
        elif text.startswith('/*', i):
            end = text.find('*/', i + 2)
            end = n if end < 0 else end + 2
            first = line
            note(i, end)
            for k, part in enumerate(text[i:end].split('\n')):
                comments[first + k] = comments.get(first + k, '') + part
            i = end
        elif c == '"' and re.search(r'\bR$', text[max(0, i - 3):i]):
            # A raw string: R"delim( ... )delim".
            paren = text.find('(', i)
            delim = text[i + 1:paren]
            end = text.find(')' + delim + '"', paren)
            end = n if end < 0 else end + len(delim) + 2
            note(i + 1, end - 1)
            i = end
        elif c in '"\'':
            k = i + 1
            while k < n and text[k] != c and text[k] != '\n':
                k += 2 if text[k] == '\\' else 1
            note(i + 1, min(k, n))
            i = k + 1
        else:
            i += 1
    return ''.join(out), comments


def arguments(code, start):
    """The top-level arguments of the call whose "(" is at start, as
    (begin, end) offsets, and the offset after its ")"."""
    depth = 0
    args = []
    begin = start + 1
    for k in range(start, len(code)):
        c = code[k]
        if c in '([{':
            depth += 1
        elif c in ')]}':
            depth -= 1
            if depth == 0:
                args.append((begin, k))
                return args, k + 1
        elif c == ',' and depth == 1:
            args.append((begin, k))
            begin = k + 1
    return args, len(code)


def is_call(code, at):
    """Whether the name at offset at is called there (not a member, another
    namespace's function, or a declaration)."""
    before = code[:at].rstrip()
    if before.endswith('.') or before.endswith('->'):
        return False
    if before.endswith('::'):
        scope = re.search(r'(\w*)\s*::$', before).group(1)
        return scope in ('', 'std')
    word = re.search(r'(\w+)$', before)
    return word is None or word.group(1) in CALL_AFTER


def check_file(path, rel):
    with open(path, encoding='utf-8', errors='replace') as f:
        text = f.read()
    code, comments = blank(text)
    lines = code.split('\n')
    findings = []
    checked = 0

    def line_of(offset):
        return code.count('\n', 0, offset) + 1

    def report(first, last, what):
        reasons = [MARKER.search(comments.get(k, '')) for k in range(first, last + 1)]
        marked = [m for m in reasons if m]
        if marked and marked[0].group(1).strip():
            return
        if marked:
            what = 'fd-inherit marker without a reason'
        findings.append((first, '%s:%d: %s' % (rel, first, what)))

    for m in CALL.finditer(code):
        name = m.group(1)
        if not is_call(code, m.start()):
            continue
        args, end = arguments(code, m.end() - 1)
        first, last = line_of(m.start()), line_of(end)
        argtext = code[m.end():end - 1]
        if name == 'fcntl':
            if len(args) > 1 and re.search(r'\bF_DUPFD\b', code[args[1][0]:args[1][1]]):
                checked += 1
                report(first, last, 'fcntl F_DUPFD without close-on-exec (F_DUPFD_CLOEXEC instead)')
            continue
        checked += 1
        if name in MODE_CALLS:
            index = MODE_CALLS[name]
            mode = text[args[index][0]:args[index][1]].strip() if index < len(args) else ''
            literal = re.fullmatch(r'"([^"\\]*)"', mode)
            if not literal or 'e' not in literal.group(1):
                report(first, last, '%s without "e" in its mode (close-on-exec)' % name)
            continue
        flag, instead = CALLS[name]
        if flag is None:
            report(first, last, '%s opens without close-on-exec (%s instead)' % (name, instead))
        elif not re.search(r'\b%s\b' % flag, argtext):
            report(first, last, '%s without %s' % (name, flag))
    for m in STREAMS.finditer(code):
        first = line_of(m.start())
        if lines[first - 1].lstrip().startswith('#'):
            continue
        checked += 1
        report(first, first, '%s opens without close-on-exec (fopen with "e" instead)' % m.group(0))
    return [line for _, line in sorted(findings)], checked


def sources(root):
    out = subprocess.run(['git', '-C', root, 'ls-files', '-z', '--'] + FOLDERS, stdout=subprocess.PIPE, check=True)
    files = [f for f in out.stdout.decode().split('\0') if f.endswith(EXTENSIONS)]
    return sorted(files)


def main(argv):
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    if len(argv) == 2 and argv[0] == '--root':
        root = argv[1]
    elif argv:
        print('usage: checkcloexec.py [--root DIR]')
        return 2
    files = sources(root)
    if not files:
        print('no sources found under %s (not a git checkout?)' % root)
        return 1
    findings = []
    checked = 0
    for rel in files:
        more, count = check_file(os.path.join(root, rel), rel)
        findings += more
        checked += count
    for line in findings:
        print(line)
    if findings:
        print('%d of %d descriptor calls lack close-on-exec' % (len(findings), checked))
        return 1
    print('close-on-exec: all %d descriptor calls in %d files have it' % (checked, len(files)))
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
