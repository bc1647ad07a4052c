#!/usr/bin/env python3
"""The docs check (scripts/checkdocs.py) on the small tree beside this
script: passes on the docs that hold, and on each planted fault fails with
the doc's file:line and what is missing. The cases run on a copy of the
tree that is no git checkout (the repository: every top-level entry that
its .gitignore does not name), then on the copy made a git checkout with
every file added (the repository: what git tracks), where untracked files
beside them (a build folder the .gitignore does not name, a file in a
tracked folder) are no repository paths.

  checkcases.py CHECKDOCS
"""
import os
import shutil
import subprocess
import sys
import tempfile

TREE = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'tree')

# (docs, expected lines before the count; none: the check passes)
CASES = [
    (['docs/good.md', 'docs/gadgets.md'], []),
    (['docs/badpath.md'], [
        'docs/badpath.md:4: no such path in the repository: src/widget.cc',
        'docs/badpath.md:4: no such path in the repository: src/wigdet.h',
    ]),
    (['docs/badident.md'], [
        'docs/badident.md:4: CGadget is not in src/widget.h',
        'docs/badident.md:4: Spin is not in src/widget.cpp',
        'docs/badident.md:5: WIDGET_SPEED is not in src/widget.h',
        'docs/badident.md:6: Roll is not in src/widget.cpp',
        'docs/badident.md:7: CWidget is not in src/gadget.h',
        'docs/badident.md:11: Spin is not in src/widget.cpp',
        'docs/badident.md:13: Roll is not in src/widget.cpp',
    ]),
    (['docs/badline.md'], [
        'docs/badline.md:3: src/widget.h has 15 lines, not 40',
        'docs/badline.md:3: src/widget.cpp has 6 lines, not 9',
    ]),
    (['docs/badformat.md'], [
        'docs/badformat.md:5: "Defined in" names no file that holds 226.3.0.1',
        'docs/badformat.md:5: "Defined in" names no file that holds 6000',
    ]),
    (['docs/badlink.md'], [
        'docs/badlink.md:3: link to a missing file: gears.md',
        'docs/badlink.md:3: link to a missing heading: good.md#gears',
    ]),
]


# In a git checkout only: what lies in the checkout untracked.
GIT_CASES = [
    (['docs/stray.md'], [
        'docs/stray.md:5: no file of the repository is called x.h',
        'docs/stray.md:6: no such path in the repository: src/stray.h',
    ]),
]


def main(checkdocs):
    with tempfile.TemporaryDirectory() as work:
        # A copy with a build tree in it, as a checkout has: its top-level
        # folder is no repository path (the tree's .gitignore).
        tree = os.path.join(work, 'tree')
        shutil.copytree(TREE, tree)
        os.makedirs(os.path.join(tree, 'build', 'src'))
        failed = run_cases(checkdocs, tree, CASES)
        print('-- the same tree as a git checkout')
        git = ['git', '-C', tree, '-c', 'init.defaultBranch=main']
        subprocess.run(git + ['init', '-q'], check=True)
        subprocess.run(git + ['add', '-A'], check=True)
        for name, text in (('build-foo/x.h', '// a header the build made\n'),
                           ('src/stray.h', '// not added\n')):
            os.makedirs(os.path.dirname(os.path.join(tree, name)), exist_ok=True)
            with open(os.path.join(tree, name), 'w') as f:
                f.write(text)
        failed |= run_cases(checkdocs, tree, CASES + GIT_CASES)
        return failed


def run_cases(checkdocs, tree, cases):
    failed = 0
    for docs, expected in cases:
        run = subprocess.run([sys.executable, checkdocs, '--root', tree] + docs,
                             stdout=subprocess.PIPE, stderr=subprocess.STDOUT, universal_newlines=True)
        lines = run.stdout.splitlines()
        want_rc = 1 if expected else 0
        got = lines[:-1] if expected else [l for l in lines if not l.startswith('docs hold:')]
        if run.returncode != want_rc or got != expected:
            failed += 1
            print('FAIL %s: status %d (wanted %d)' % (' '.join(docs), run.returncode, want_rc))
            print('  wanted:\n    ' + '\n    '.join(expected))
            print('  got:\n    ' + '\n    '.join(lines))
        else:
            print('ok   %s' % ' '.join(docs))
    print('%d passed, %d failed' % (len(cases) - failed, failed))
    return 1 if failed else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1]))
