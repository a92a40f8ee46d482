#!/usr/bin/env python3
"""The test command's closing lines, from the JUnit files ctest writes
(ctest --output-junit): per tier its passed, failed and skipped tests, each
distinct reason a test was skipped once (GoogleTest's GTEST_SKIP message, or
the last line a skipping script printed), and the total:

    total: N passed, N failed, N skipped

usage: ctest_summary.py TIER=FILE.xml ...   (a tier whose file is missing did
not get as far as its tests and is left out of the counts)"""
import re
import sys
import xml.etree.ElementTree as ET

GTEST_SKIP = re.compile(r': Skipped\n(.*?)\[  SKIPPED \]', re.S)


def reason_of(case):
    out = case.findtext('system-out') or ''
    m = GTEST_SKIP.search(out)
    if m:
        text = ' '.join(line.strip() for line in m.group(1).splitlines() if line.strip())
        return text or 'skipped without a reason'
    lines = [ln.strip() for ln in out.splitlines() if ln.strip()]
    if lines:
        return lines[-1]
    skipped = case.find('skipped')
    message = skipped.get('message', '') if skipped is not None else ''
    return message or 'skipped without a reason'


def count(path):
    """(passed, failed, [(reason, test)]) of one JUnit file."""
    passed, failed, skipped = 0, 0, []
    for case in ET.parse(path).getroot().iter('testcase'):
        status = case.get('status', '')
        mark = case.find('skipped')
        message = mark.get('message', '') if mark is not None else ''
        if status == 'run' and case.find('failure') is None:
            passed += 1
        elif status == 'notrun' and message.startswith('SKIP'):
            skipped.append((reason_of(case), case.get('name', '?')))
        elif status == 'disabled':  # the DISABLED property (a GoogleTest DISABLED_ test)
            skipped.append(('disabled', case.get('name', '?')))
        else:  # failed, timed out, or could not be started
            failed += 1
    return passed, failed, skipped


def main(args):
    total = [0, 0, 0]
    reasons = {}
    for arg in args:
        tier, _, path = arg.partition('=')
        try:
            passed, failed, skipped = count(path)
        except (OSError, ET.ParseError) as e:
            print(f'{tier}: no test results ({e.__class__.__name__})')
            continue
        print(f'{tier}: {passed} passed, {failed} failed, {len(skipped)} skipped')
        total[0] += passed
        total[1] += failed
        total[2] += len(skipped)
        for reason, name in skipped:
            reasons.setdefault(reason, []).append(f'{tier} {name}')
    if reasons:
        print('skipped, once per reason:')
        for reason, names in reasons.items():
            more = f' and {len(names) - 1} more' if len(names) > 1 else ''
            print(f'  {reason} ({names[0]}{more})')
    print(f'total: {total[0]} passed, {total[1]} failed, {total[2]} skipped')
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
