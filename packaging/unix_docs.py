#!/usr/bin/env python3
"""The documents of the native install that are made, not copied:

  unix_docs.py readme SRC OUT FROM=TO...
      README.md as installed: a relative link to a file that is installed
      beside it (FROM in the tree, TO its installed name) points there; a link
      to anything else becomes its text, an image of it goes.
  unix_docs.py copyright LICENSE OUT NAME
      Debian's machine-readable copyright file for the licence (MIT, which
      Debian calls Expat).
  unix_docs.py changelog OUT PACKAGE VERSION MAINTAINER EPOCH
      Debian's changelog.gz of a native package: one entry for VERSION, dated
      EPOCH; the same bytes every build (no time in the gzip header).
"""
import gzip
import re
import sys
import time

LINK = re.compile(r'(!?)\[([^\]]*)\]\(([^)\s]+)\)')


def readme(src, out, pairs):
    installed = dict(p.split('=', 1) for p in pairs)

    def relink(m):
        image, text, target = m.groups()
        if re.match(r'[a-z][a-z0-9+.-]*:|#', target):  # a URL or an anchor
            return m.group(0)
        path, _, anchor = target.partition('#')
        if path in installed:
            if text == path:
                text = installed[path]
            return f'{image}[{text}]({installed[path]}{"#" + anchor if anchor else ""})'
        return '' if image else text

    lines = []
    for line in open(src, encoding='utf-8').read().split('\n'):
        new = LINK.sub(relink, line)
        if new.strip() or not line.strip():  # a line that held only a dropped image goes
            lines.append(new)
    open(out, 'w', encoding='utf-8').write('\n'.join(lines))


def copyright(licence, out, name):
    text = open(licence, encoding='utf-8').read().strip('\n').split('\n')
    if not text[0].startswith('MIT License'):
        sys.exit(f'{licence}: not the MIT licence')
    holders = [re.sub(r'^Copyright (\(c\) )?', '', l) for l in text if l.startswith('Copyright')]
    body = text[next(i for i, l in enumerate(text) if l.startswith('Permission')):]
    with open(out, 'w', encoding='utf-8') as f:
        f.write('Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n'
                f'Upstream-Name: {name}\n\n'
                'Files: *\n'
                'Copyright: ' + '\n           '.join(holders) + '\n'
                'License: Expat\n')
        for l in body:
            f.write(f' {l}\n' if l.strip() else ' .\n')


def changelog(out, package, version, maintainer, epoch):
    date = time.strftime('%a, %d %b %Y %H:%M:%S +0000', time.gmtime(int(epoch)))
    text = (f'{package} ({version}) unstable; urgency=medium\n\n'
            f'  * Release {version}.\n\n'
            f' -- {maintainer}  {date}\n')
    with open(out, 'wb') as f:
        f.write(gzip.compress(text.encode(), 9, mtime=0))


if __name__ == '__main__':
    what, args = sys.argv[1], sys.argv[2:]
    {'readme': lambda: readme(args[0], args[1], args[2:]),
     'copyright': lambda: copyright(*args),
     'changelog': lambda: changelog(*args)}[what]()
