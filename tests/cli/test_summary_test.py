#!/usr/bin/env python3
"""The test command's closing lines (scripts/ctest_summary.py) on JUnit files
as ctest writes them: skipped tests are counted apart from the passed ones,
each reason is shown once, and the last line is the total alone."""
import os
import subprocess
import sys
import tempfile

SUMMARY = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'scripts',
                       'ctest_summary.py')


def case(name, status, skipped=None, failure=False, out=''):
    mark = f'<skipped message="{skipped}"/>' if skipped else ''
    fail = '<failure message="Failed"/>' if failure else ''
    return (f'<testcase name="{name}" classname="{name}" time="0" status="{status}">{mark}{fail}'
            f'<system-out>{out}</system-out></testcase>')


def gtest_skip(reason):
    return f'[ RUN      ] X\nfoo_test.cpp:12: Skipped\n{reason}\n[  SKIPPED ] X (0 ms)\n'


def junit(*cases):
    return ('<?xml version="1.0" encoding="UTF-8"?>\n<testsuite name="Test" tests="%d">%s</testsuite>'
            % (len(cases), ''.join(cases)))


def main():
    failures = []
    with tempfile.TemporaryDirectory() as tmp:
        a = os.path.join(tmp, 'a.xml')
        b = os.path.join(tmp, 'b.xml')
        with open(a, 'w') as f:
            f.write(junit(case('A.Passes', 'run'),
                          case('A.Fails', 'fail', failure=True),
                          case('A.NoCorpus', 'notrun', 'SKIP_REGULAR_EXPRESSION_MATCHED',
                               out=gtest_skip('corpus not found (set SORVANE_CORPUS)')),
                          case('A.Root', 'notrun', 'SKIP_REGULAR_EXPRESSION_MATCHED',
                               out=gtest_skip('permissions do not apply to root')),
                          case('A.Missing', 'notrun', 'Unable to find executable')))
        with open(b, 'w') as f:
            f.write(junit(case('B.Passes', 'run'),
                          case('B.NoCorpus', 'notrun', 'SKIP_REGULAR_EXPRESSION_MATCHED',
                               out=gtest_skip('corpus not found (set SORVANE_CORPUS)')),
                          case('e2e.window', 'notrun', 'SKIP_RETURN_CODE=77',
                               out='starting\nno X display: skipped\n'),
                          case('B.Off', 'disabled', out='Disabled')))
        r = subprocess.run([sys.executable, SUMMARY, f'one={a}', f'two={b}',
                            f'three={os.path.join(tmp, "none.xml")}'],
                           capture_output=True, text=True)
        lines = r.stdout.splitlines()
        want_lines = ['one: 1 passed, 2 failed, 2 skipped', 'two: 1 passed, 0 failed, 3 skipped']
        for want in want_lines:
            if want not in lines:
                failures.append(f'missing line {want!r}')
        if not lines or lines[-1] != 'total: 2 passed, 2 failed, 5 skipped':
            failures.append(f'last line {lines[-1:]!r}')
        for reason in ('corpus not found (set SORVANE_CORPUS)', 'permissions do not apply to root',
                       'no X display: skipped', 'disabled (two B.Off)'):
            shown = [ln for ln in lines if reason in ln]
            if len(shown) != 1:
                failures.append(f'reason {reason!r} shown {len(shown)} times')
        if not any(ln.startswith('three: no test results') for ln in lines):
            failures.append('a tier without results is not named')
    for f in failures:
        print('FAIL:', f)
    print(r.stdout)
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
