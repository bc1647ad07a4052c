#!/usr/bin/env python3
"""Checks that README.md and docs/*.md still hold against the tree, as a link
checker does for a web site. Exits 1 and prints "doc:line: what" for each
statement that does not hold:

- a repository path it names does not exist: a name (backticked, plain, in
  a command) whose first part is a top-level entry of the repository, so
  "/var/tmpfs/...", "build/..." and other places that exist only at run
  time are no repository paths; "<name>", a
  lone capital ("tests/X/") and "*" stand for any name and must match at
  least one; a header may be named as the sources include it
  ("common/programstart.h" for common/include/common/programstart.h); a
  bare backticked file name ("waitfor.h") must be the name of some file;
- "path:N" (or "path:N-M, :K") names a line past the file's end;
- a link's file or heading ("map.md#features") is missing;
- an identifier named with its file is not in that file (a word search):
  "`X` in `path`" (and "in `a` and `b`": each), "`X`, `Y` (`path`...)",
  "`path` (... `X` ...)" (up to a ";" that starts a part naming another
  file); a bare file name after a path is read in that path's folder
  ("`paramnode.h` (`A`, `B` in `paramnode.cpp`)"); a lower-case word
  (a program: `kivmsgd`) and a test's name are no identifiers;
- a row of a table with a "Defined in" column: each address, port (a
  number of 4 or 5 digits) and absolute path that its first cell names is
  in the code of one of the files its "Defined in" cell names, comments
  left out (an address as text or as its 32-bit number, "0xE2020001").

The repository is what git tracks (`git ls-files`: a new file counts once
it is added), never what else lies in the checkout, such as a build folder
that .gitignore does not name; in a tree that is no git checkout (an
exported copy), every entry that the top-level .gitignore does not name.

  checkdocs.py [--root DIR] [DOC...]   (default: the tree of this script,
                                        its README.md and docs/*.md)
  checkdocs.py -h | --help             (this text)
"""
import fnmatch
import glob
import os
import re
import subprocess
import sys

IDENT = re.compile(r'^~?[A-Za-z_][A-Za-z0-9_]*(::~?[A-Za-z_][A-Za-z0-9_]*)*(\(\))?$')
# A path-like word: parts of name characters or "<placeholder>", "/" between.
PATHWORD = re.compile(r'(?<![\w./<>*~$-])((?:[\w.*+-]|<[\w-]+>)+(?:/(?:[\w.*+-]|<[\w-]+>)*)+)')
LINEREF = re.compile(r'^(.*?):(\d+)(?:-(\d+))?$')
# Backticked words that name a program, a command or a test, not code.
NOT_CODE = re.compile(r'^(?:[a-z][a-z0-9]*(?:\(\))?|(?:test|fuzz|bench)_\w+)$')
SOURCE_EXT = ('.cpp', '.h', '.c', '.sh', '.py', '.cmake', '.txt', '.md', '.supp')
LIST_GAP = re.compile(r'^\s*(?:,\s*(?:and\s+|or\s+)?|and\s+|or\s+)$')
IPV4 = re.compile(r'(?<![\d.])(\d{1,3}(?:\.\d{1,3}){3})(?::(\d+))?(?![\d.]*\d)')
PORT = re.compile(r'(?<![\w.:/-])(\d{4,5})(?![\w.-]|\s*(?:bytes?|x|×|ms|s\b|Hz|kHz|MB))')
ABSPATH = re.compile(r'"(/[^"<>\s]+)"')


class Tree:
    """The repository: its files (what git tracks), the folders that hold
    them, and its files by base name."""

    def __init__(self, root):
        self.root = root
        files = tracked_files(root)
        if files is None:
            files = untracked_tree_files(root)
        # Only what is there: a tracked file deleted in the checkout is no
        # file to read.
        self.files = {f for f in files if os.path.isfile(os.path.join(root, f))}
        self.dirs = set()
        for f in self.files:
            d = os.path.dirname(f)
            while d and d not in self.dirs:
                self.dirs.add(d)
                d = os.path.dirname(d)
        self.sorted_files = sorted(self.files)
        self.top = {f.split('/', 1)[0] for f in self.files}
        self.basenames = {os.path.basename(f) for f in self.files}
        self.cache = {}

    def has(self, full):
        """Whether a path of the disk (absolute, normalised) is a file or
        folder of the repository; one outside the tree is taken as it is."""
        rel = os.path.relpath(full, self.root)
        if rel == '.':
            return True
        if rel.startswith('..' + os.sep) or rel == '..':
            return os.path.exists(full)
        return rel in self.files or rel in self.dirs

    def is_repo_path(self, path):
        return '/' in path and path.split('/', 1)[0] in self.top

    def matches(self, path):
        """The files and folders a repository path names (placeholders and
        globs expanded), empty when none exists."""
        if path in self.cache:
            return self.cache[path]
        parts = [re.sub(r'<[^>]*>', '*', p) for p in path.rstrip('/').split('/')]
        parts = ['*' if re.fullmatch(r'[A-Z]', p) else p for p in parts]
        pattern = os.path.join(self.root, *parts)
        found = self.expand(pattern)
        if not found and len(parts) >= 2 and not path.endswith('/'):
            # A header named as the sources include it: "common/programstart.h"
            # for common/include/common/programstart.h.
            found = self.expand(os.path.join(self.root, parts[0], 'include', *parts))
        if path.endswith('/'):
            found = [f for f in found if os.path.isdir(f)]
        self.cache[path] = found
        return found

    def expand(self, pattern):
        if '*' in pattern:
            found = sorted(glob.glob(pattern))
        else:
            found = [pattern] if os.path.exists(pattern) else []
        return [f for f in found if self.has(os.path.normpath(f))]

    def files_of(self, path):
        files = []
        for m in self.matches(path):
            if os.path.isdir(m):
                rel = os.path.relpath(m, self.root) + '/'
                files.extend(os.path.join(self.root, f) for f in self.sorted_files if f.startswith(rel))
            else:
                files.append(m)
        return files

    def text(self, file):
        key = ('text', file)
        if key not in self.cache:
            try:
                with open(file, encoding='utf-8', errors='replace') as f:
                    self.cache[key] = f.read()
            except OSError:
                self.cache[key] = ''
        return self.cache[key]


def tracked_files(root):
    """The files git tracks in the checkout whose top is root, relative to
    it; None when root is no git checkout."""
    if not os.path.exists(os.path.join(root, '.git')):
        return None
    # Where git cannot answer, the check stops: taking the folder's every
    # entry instead would let a stray build folder pass for the repository.
    try:
        run = subprocess.run(['git', '-C', root, 'ls-files', '-z'], stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE)
    except OSError as e:
        sys.exit('checkdocs.py: cannot run git in %s: %s' % (root, e))
    if run.returncode != 0:
        sys.exit('checkdocs.py: cannot list the files git tracks in %s: %s'
                 % (root, run.stderr.decode(errors='replace').strip()))
    return [f for f in run.stdout.decode('utf-8', 'surrogateescape').split('\0') if f]


def untracked_tree_files(root):
    """Every file of a tree that is no git checkout, without the top-level
    entries its .gitignore names (build trees)."""
    ignored = []
    try:
        with open(os.path.join(root, '.gitignore')) as f:
            for line in f:
                line = line.strip()
                if line.startswith('/'):
                    ignored.append(line.strip('/'))
    except OSError:
        pass
    files = []
    for name in os.listdir(root):
        if name == '.git' or any(fnmatch.fnmatch(name, p) for p in ignored):
            continue
        full = os.path.join(root, name)
        if os.path.isfile(full):
            files.append(name)
        for d, _, names in os.walk(full):
            files.extend(os.path.relpath(os.path.join(d, n), root) for n in names)
    return files


def holds(tree, files, word, whole_word=True):
    return any(holds_text(tree.text(f), word, whole_word) for f in files)


def has_ident(tree, files, ident):
    ident = ident.rstrip('()')
    for part in ident.split('::'):
        part = part.lstrip('~')
        # "`SPE_IFRAME_REQ_GROUP` and `_PORT`": a fragment of a longer name.
        fragment = part.startswith('_') or part.endswith('_')
        if not holds(tree, files, part, not fragment):
            return False
    return True


def blocks(lines):
    """Paragraphs, list items and table rows, as (first line number, text):
    a table row or a line of a command block stands alone, the lines of a
    paragraph or a list item join; a blank line is an empty text."""
    block, start = [], 0
    fenced = code = in_list = False
    for n, line in enumerate(lines, 1):
        item = re.match(r'^\s*(?:[-*]|\d+\.)\s', line) is not None
        if line.startswith('```'):
            fenced = not fenced
        # An indented block after a blank line, outside a list, is code.
        code = line.startswith('    ') and (code or (not block and not in_list))
        alone = fenced or code or line.startswith(('```', '|', '#')) or not line.strip()
        if alone or item:
            if block:
                yield start, '\n'.join(block)
            block = []
        if not line.strip():
            yield n, ''  # ends a table
            continue
        if alone:
            if not line.startswith('```'):
                yield n, line
            in_list = False
            continue
        if item:
            in_list = True
        elif not block and not line.startswith(' '):
            in_list = False
        if not block:
            start = n
        block.append(line)
    if block:
        yield start, '\n'.join(block)


class Doc:
    def __init__(self, tree, rel, errors):
        self.tree = tree
        self.rel = rel
        self.errors = errors
        self.dir = os.path.dirname(rel)

    def fail(self, line, what):
        self.errors.append('%s:%d: %s' % (self.rel, line, what))

    def check(self):
        with open(os.path.join(self.tree.root, self.rel), encoding='utf-8') as f:
            lines = f.read().split('\n')
        headers = {}
        for start, text in blocks(lines):
            if text:
                self.check_block(start, text)
            if text.startswith('|'):
                self.check_row(start, text, headers)
            else:
                headers.clear()

    # -- paths -------------------------------------------------------------

    def check_path(self, line, word):
        word = word.rstrip('.,;:)')
        if '...' in word or '{' in word or '$' in word:
            return None
        m = LINEREF.match(word)
        numbers = []
        if m and self.tree.is_repo_path(m.group(1)):
            word = m.group(1)
            numbers = [int(x) for x in m.group(2, 3) if x]
        if not self.tree.is_repo_path(word):
            return None
        found = self.tree.matches(word)
        if not found:
            self.fail(line, 'no such path in the repository: %s' % word)
            return None
        if numbers:
            self.check_lines(line, word, found[0], numbers)
        return word

    def check_lines(self, line, word, file, numbers):
        if not os.path.isfile(file):
            return
        count = len(self.tree.text(file).splitlines())
        for number in numbers:
            if number > count:
                self.fail(line, '%s has %d lines, not %d' % (word, count, number))

    def check_link(self, line, target):
        if re.match(r'^[a-z]+:', target):
            return
        path, _, anchor = target.partition('#')
        if path:
            full = os.path.normpath(os.path.join(self.tree.root, self.dir, path))
            if not self.tree.has(full):
                self.fail(line, 'link to a missing file: %s' % target)
                return
        else:
            full = os.path.join(self.tree.root, self.rel)
        if anchor and full.endswith('.md'):
            slugs = set()
            for h in re.findall(r'^#+\s+(.*)$', self.tree.text(full), re.M):
                slugs.add(re.sub(r'[^\w\- ]', '', h.strip().lower()).replace(' ', '-'))
            if anchor not in slugs:
                self.fail(line, 'link to a missing heading: %s' % target)

    # -- one paragraph or row ----------------------------------------------

    def check_block(self, start, text):
        def line_of(pos):
            return start + text.count('\n', 0, pos)

        for m in re.finditer(r'\]\(([^)\s]+)\)', text):
            self.check_link(line_of(m.start()), m.group(1))
        # Plain text, with link targets and code spans blanked out.
        plain = re.sub(r'\]\([^)\s]+\)', lambda m: ' ' * len(m.group(0)), text)
        plain = re.sub(r'`[^`]*`', lambda m: ' ' * len(m.group(0)), plain)
        spans = []  # (start, end, text, kind, repo path or None)
        for m in PATHWORD.finditer(plain):
            path, end = self.check_line_ref(line_of(m.start()), plain, m)
            if path:
                spans.append((m.start(), end, path, 'path', path))
        last_path = None
        for m in re.finditer(r'`([^`]+)`', text):
            body = m.group(1).strip()
            line = line_of(m.start())
            if re.search(r'\s', body):
                for w in body.split():
                    if '/' in w:
                        self.check_path(line, w)
                spans.append((m.start(), m.end(), body, 'other', None))
                continue
            if IDENT.match(body) and not NOT_CODE.match(body):
                spans.append((m.start(), m.end(), body, 'ident', None))
                continue
            if IDENT.match(body):
                spans.append((m.start(), m.end(), body, 'other', None))
                continue
            path = None
            if '/' in body:
                path = self.check_path(line, body)
                if path:
                    last_path = path
            elif body.endswith(SOURCE_EXT) and not re.search(r'[<*]', body):
                if body not in self.tree.basenames:
                    self.fail(line, 'no file of the repository is called %s' % body)
                elif last_path:
                    # A bare name after a path: read in that path's folder.
                    folder = last_path if last_path.endswith('/') else os.path.dirname(last_path)
                    near = os.path.join(folder, body)
                    if self.tree.matches(near):
                        path = near
            spans.append((m.start(), m.end(), body, 'path' if path else 'other', path))
        spans.sort()
        self.check_pairs(text, spans, line_of)

    def check_line_ref(self, line, plain, m):
        """A plain path and the "path:N-M, :K" after it: the path if it is
        one of the tree, and where its mention ends."""
        word = m.group(1).rstrip('.,;:)')
        end = m.start() + len(word)
        ref = re.match(r':(\d+)(?:-(\d+))?((?:,\s*:\d+(?:-\d+)?)*)', plain[end:])
        path = self.check_path(line, word)
        if path and ref:
            numbers = [int(x) for x in ref.group(1, 2) if x]
            numbers += [int(x) for x in re.findall(r'\d+', ref.group(3))]
            found = self.tree.matches(path)
            self.check_lines(line, path, found[0], numbers)
            end += ref.end()
        return path, end

    def check_pairs(self, text, spans, line_of):
        claimed = {}
        # "`X`, `Y` in `path`" and "`X`, `Y` (`path`".
        i = 0
        while i < len(spans):
            if spans[i][3] != 'ident':
                i += 1
                continue
            j = i
            while j + 1 < len(spans) and spans[j + 1][3] == 'ident' and \
                    LIST_GAP.match(text[spans[j][1]:spans[j + 1][0]]):
                j += 1
            if j + 1 < len(spans) and spans[j + 1][3] == 'path':
                gap = text[spans[j][1]:spans[j + 1][0]]
                files = None
                if re.match(r'^\s+in\s+$', gap):
                    # "in `a` and `b`": each of them.
                    files = [[spans[j + 1][4]]]
                    k = j + 1
                    while k + 1 < len(spans) and spans[k + 1][3] == 'path' and \
                            LIST_GAP.match(text[spans[k][1]:spans[k + 1][0]]):
                        k += 1
                        files.append([spans[k][4]])
                elif re.match(r'^\s*\($', gap):
                    # "(`a.cpp`, `b.cpp`)": one of them (each name its own).
                    files = [[t[4] for t in self.first_part(text, spans, j + 1) if t[3] == 'path']]
                if files:
                    for s in spans[i:j + 1]:
                        claimed[s[0]] = files
            i = j + 1
        # "`path` (... `X` ...)": the names of each ";" part that names no
        # other file; where one does, a name followed by "in `file`" is that
        # file's, and the others are left alone.
        for idx, s in enumerate(spans):
            if s[3] != 'path' or not re.match(r'^\s*\(', text[s[1]:]):
                continue
            inner = self.parenthesis(text, spans, idx)
            parts, part, last = [], [], text.index('(', s[1])
            for t in inner:
                if ';' in text[last:t[0]]:
                    parts.append(part)
                    part = []
                part.append(t)
                last = t[1]
            parts.append(part)
            for part in parts:
                for n, t in enumerate(part):
                    if t[3] != 'ident' or t[0] in claimed:
                        continue
                    owner = [[s[4]]]
                    for u in part:
                        if u is t or not (u[3] == 'path' or re.search(r'\.\w+$', u[2])):
                            continue
                        owner = None
                        if u[0] > t[0] and u[3] == 'path' and re.search(r'\bin\s+$', text[t[1]:u[0]]) and \
                                not any(v[3] != 'ident' for v in part[n + 1:] if v[0] < u[0]):
                            owner = [[u[4]]]
                        break
                    if owner:
                        claimed[t[0]] = owner
        for s in spans:
            for paths in claimed.get(s[0], []):
                found = [f for path in paths for f in self.tree.files_of(path)]
                if found and not has_ident(self.tree, found, s[2]):
                    self.fail(line_of(s[0]), '%s is not in %s' % (s[2], ' or '.join(paths)))

    @staticmethod
    def parenthesis(text, spans, idx):
        """The code spans inside the parentheses that follow spans[idx]."""
        open_at = text.index('(', spans[idx][1])
        depth, close = 0, len(text)
        for pos in range(open_at, len(text)):
            if text[pos] == '(':
                depth += 1
            elif text[pos] == ')':
                depth -= 1
                if depth == 0:
                    close = pos
                    break
        return [t for t in spans[idx:] if t[0] > open_at and t[1] <= close]

    @staticmethod
    def first_part(text, spans, idx):
        """The code spans from spans[idx] up to the first ";" or ")"."""
        part = []
        for n in range(idx, len(spans)):
            if n > idx and re.search(r'[;)]', text[spans[n - 1][1]:spans[n][0]]):
                break
            part.append(spans[n])
        return part

    # -- the formats table ---------------------------------------------------

    def check_row(self, line, text, headers):
        cells = [c.strip() for c in text.strip().strip('|').split('|')]
        if not headers:
            headers['names'] = [c.lower() for c in cells]
            return
        names = headers['names']
        if 'defined in' not in names or all(re.fullmatch(r':?-+:?', c) for c in cells):
            return
        at = names.index('defined in')
        if at >= len(cells):
            return
        what, where = cells[0], cells[at]
        files, last = [], None
        for m in re.finditer(r'`([^`]+)`', where):
            body = m.group(1)
            if self.tree.is_repo_path(body):
                last = body
                files.extend(self.tree.files_of(body))
            elif last and body.endswith(SOURCE_EXT):
                folder = last if last.endswith('/') else os.path.dirname(last)
                files.extend(self.tree.files_of(os.path.join(folder, body)))
        if not files:
            return
        named = set()
        for m in IPV4.finditer(what):
            if m.group(1) not in ('127.0.0.1', '0.0.0.0'):
                named.add((m.group(1), False))
            if m.group(2):
                named.add((m.group(2), True))
        no_addr = IPV4.sub(' ', what)
        for m in PORT.finditer(no_addr):
            if not re.match(r'0x', no_addr[max(0, m.start() - 2):m.start()]):
                named.add((m.group(1), True))
        for m in ABSPATH.finditer(what):
            named.add((m.group(1), False))
        for value, word in sorted(named):
            if not self.defines(files, value, word):
                self.fail(line, '"Defined in" names no file that holds %s' % value)

    def defines(self, files, value, word):
        """Whether the code of the files (their comments left out) holds a
        value: an address as text or as a 32-bit number, a port, a path."""
        forms = [value]
        if IPV4.fullmatch(value):
            number = 0
            for byte in value.split('.'):
                number = number * 256 + int(byte)
            forms.append('0x%08x' % number)
        for f in files:
            code = self.tree.text(f)
            if f.endswith(('.h', '.cpp', '.c')):
                code = re.sub(r'/\*.*?\*/|//[^\n]*', ' ', code, flags=re.S)
            for form in forms:
                if form.startswith('0x'):
                    if re.search(r'\b' + form + r'\b', code, re.I):
                        return True
                elif holds_text(code, form, word):
                    return True
        return False


def holds_text(text, word, whole_word):
    if whole_word:
        return re.search(r'(?<![\w])' + re.escape(word) + r'(?![\w])', text) is not None
    return word in text


def main(argv):
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    docs = argv[1:]
    if docs[:1] in (['-h'], ['--help']):
        print(__doc__.strip())
        return 0
    if docs[:1] == ['--root'] and len(docs) > 1:
        root = os.path.abspath(docs[1])
        docs = docs[2:]
    if not docs:
        docs = ['README.md'] + sorted('docs/' + n for n in os.listdir(os.path.join(root, 'docs'))
                                      if n.endswith('.md'))
    tree = Tree(root)
    errors = []
    for doc in docs:
        found = []
        Doc(tree, doc, found).check()
        errors += sorted(found, key=lambda e: int(e.split(':')[1]))
    for e in errors:
        print(e)
    if errors:
        print('%d statements of the docs do not hold' % len(errors))
        return 1
    print('docs hold: %d files' % len(docs))
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
