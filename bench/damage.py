#!/usr/bin/env python3
"""The damage bench: archives of eight entries written by our unlha and by
jlha (header levels 0, 1, 2; stored, -lh5-, -lh7-), each damaged once in one
way at one entry (the first, a middle one, the last), then extracted by
every reader. For each reader it counts the entries that came back with
their own bytes out of those the damage left intact, the files written with
wrong bytes (or names the archive never held), and the silent exits (status
0 for an archive that is damaged).
  damage.py WORK UNLHA [reader...]     readers: unlha lhasa 7zz bsdtar
Prints one table per reader and kind, then the totals."""
import json
import os
import random
import shutil
import subprocess
import sys

ENTRIES = 8


def sources(folder):
    """Eight text files of 700 B to 25 KB; the same every run."""
    rng = random.Random(15)
    words = ['archive', 'header', 'level', 'damage', 'floppy', 'sector', 'entry', 'method',
             'window', 'huffman', 'mirror', 'BBS', 'CRC', '0x1A', 'LHA', 'resync']
    files = {}
    for i in range(ENTRIES):
        size = 700 + i * i * 350
        text = []
        n = 0
        while n < size:
            line = ' '.join(rng.choice(words) for _ in range(rng.randint(3, 12))) + f' {i}:{n}\n'
            text.append(line)
            n += len(line)
        files[f'e{i}.txt'] = ''.join(text).encode()[:size]
    os.makedirs(folder, exist_ok=True)
    for name, data in files.items():
        with open(os.path.join(folder, name), 'wb') as f:
            f.write(data)
    return files


def run(cmd, cwd=None):
    r = subprocess.run(cmd, cwd=cwd, shell=True, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=120)
    return r.returncode


def make_archives(work, unlha, names):
    src = os.path.join(work, 'src')
    made = {}
    for level in '012':
        for method, ours, jlha in (('lh0', '-z', 'z'), ('lh5', '-o5', 'o5'), ('lh7', '-o7', 'o7')):
            a = os.path.join(work, f'unlha-h{level}-{method}.lzh')
            if not os.path.exists(a):
                run(f'{unlha} a -m2 -h{level} {ours} {a} {names}', cwd=src)
            made[os.path.basename(a)] = a
            if shutil.which('jlha'):
                j = os.path.join(work, f'jlha-h{level}-{method}.lzh')
                if not os.path.exists(j):
                    run(f'jlha a{level}{jlha}q {j} {names}', cwd=src)
                made[os.path.basename(j)] = j
    return made


def layout(data):
    """(header, data, end) of each entry, walking the headers from 0."""
    out, p = [], 0
    while p + 22 <= len(data) and (data[p] != 0 or data[p + 20] == 2):
        level = data[p + 20]
        packed = int.from_bytes(data[p + 7:p + 11], 'little')
        if level < 2:
            d = p + 2 + data[p]
            if level == 1:  # the extended headers count in the packed size
                size, q = int.from_bytes(data[d - 2:d], 'little'), d
                while size:
                    q += size
                    size = int.from_bytes(data[q - 2:q], 'little')
                packed -= q - d
                d = q
        else:
            d = p + int.from_bytes(data[p:p + 2], 'little')
        out.append((p, d, d + packed))
        p = d + packed
    return out


def damages(data, entries, rng):
    """(kind, entry, damaged bytes, original ranges it touched) for each kind and entry."""
    n = len(entries)
    for k in (0, n // 2, n - 1):
        h, d, e = entries[k]
        mid = d + (e - d) // 2

        def flip(b, at, bit):
            b = bytearray(b)
            b[at] ^= 1 << bit
            return bytes(b)

        at = rng.randrange(h, d)
        yield 'header bit', k, flip(data, at, rng.randrange(8)), [(at, at + 1)]
        yield 'header zeroed', k, data[:h] + bytes(24) + data[h + 24:], [(h, h + 24)]
        junk = bytes(rng.randrange(256) for _ in range(5))
        yield 'method junk', k, data[:h + 2] + junk + data[h + 7:], [(h + 2, h + 7)]
        yield 'header cut', k, data[:h] + data[d:], [(h, d)]
        garbage = bytes(rng.randrange(256) for _ in range(300))
        yield 'garbage before', k, data[:h] + garbage + data[h:], []
        at = rng.randrange(d, e)
        yield 'data bit', k, flip(data, at, rng.randrange(8)), [(at, at + 1)]
        yield 'cut in data', k, data[:mid], [(mid, len(data))]
        size = rng.randrange(1 << 32).to_bytes(4, 'little')
        yield 'packed size', k, data[:h + 7] + size + data[h + 11:], [(h + 7, h + 11)]
        s = mid // 512 * 512
        yield 'sector zeroed', k, data[:s] + bytes(512) + data[s + 512:], [(s, s + 512)]
        yield 'bytes lost', k, data[:mid] + data[mid + 100:], [(mid, mid + 100)]
        if k + 2 < n:
            a1, a2 = rng.randrange(h, d), rng.randrange(entries[k + 2][0], entries[k + 2][1])
            yield 'two headers', k, flip(flip(data, a1, 0), a2, 3), [(a1, a1 + 1), (a2, a2 + 1)]


def names_in(unlha, path):
    """The stored names of an intact archive, in order, from our listing."""
    lines = subprocess.run([unlha, 'l', '-x1', path], stdout=subprocess.PIPE,
                           check=True).stdout.decode().split('\n')
    start = next(i for i, ln in enumerate(lines) if ln.startswith('--')) + 1
    names = []
    for i in range(start, len(lines), 2):
        if lines[i].startswith('--'):
            break
        names.append(lines[i].lower())
    return names


READERS = {
    'unlha': '{U} x -m2 {A} {O}/',
    'lhasa': 'cd {O} && lhasa -xq {A}',
    '7zz': '7zz x -y -o{O} {A}',
    'bsdtar': 'bsdtar -xf {A} -C {O}',
}


def main():
    work, unlha = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    readers = sys.argv[3:] or ['unlha', 'lhasa', '7zz']
    os.makedirs(work, exist_ok=True)
    files = sources(os.path.join(work, 'src'))
    names = ' '.join(sorted(files))
    archives = make_archives(work, unlha, names)
    rng = random.Random(1998)
    # reader -> kind -> [intact, recovered, wrong, silent, cases]
    results = {r: {} for r in readers}
    out = os.path.join(work, 'out')
    damaged = os.path.join(work, 'damaged.lzh')
    for arc_name, path in sorted(archives.items()):
        data = open(path, 'rb').read()
        entries = layout(data)
        if len(entries) != ENTRIES:
            print(f'skipped {arc_name}: {len(entries)} entries', file=sys.stderr)
            continue
        stored = names_in(unlha, path)
        for kind, k, bytes_, touched in damages(data, entries, rng):
            intact = [i for i, (h, d, e) in enumerate(entries)
                      if not any(a < e and h < b for a, b in touched)]
            with open(damaged, 'wb') as f:
                f.write(bytes_)
            for reader in readers:
                shutil.rmtree(out, ignore_errors=True)
                os.makedirs(out)
                cmd = READERS[reader].replace('{U}', unlha)
                cmd = cmd.replace('{A}', damaged).replace('{O}', out)
                status = run(cmd)
                written = {}
                for root, _, fs in os.walk(out):
                    for fn in fs:
                        full = os.path.join(root, fn)
                        written[os.path.relpath(full, out)] = open(full, 'rb').read()
                recovered = sum(1 for i in intact if written.get(stored[i]) == files[stored[i]])
                wrong = sum(1 for name, b in written.items() if files.get(name) != b)
                if os.environ.get('DAMAGE_DETAIL') == reader and (
                        recovered < len(intact) or wrong or status == 0):
                    print(f'{arc_name} {kind} at entry {k}: {recovered}/{len(intact)} recovered, '
                          f'{wrong} wrong, status {status}, touched {touched}', file=sys.stderr)
                r = results[reader].setdefault(kind, [0, 0, 0, 0, 0])
                r[0] += len(intact)
                r[1] += recovered
                r[2] += wrong
                r[3] += status == 0
                r[4] += 1
    kinds = list(next(iter(results.values())).keys())
    print(f'{"kind":<16}' + ''.join(f'{r:>26}' for r in readers))
    print(f'{"":<16}' + ''.join(f'{"recovered  wrong silent":>26}' for _ in readers))
    for kind in kinds:
        row = f'{kind:<16}'
        for reader in readers:
            i, rec, wrong, silent, cases = results[reader][kind]
            row += f'{rec:>8}/{i:<5}{wrong:>6}{silent:>4}/{cases:<3}'
        print(row)
    print()
    totals = {}
    for reader in readers:
        t = [sum(v[j] for v in results[reader].values()) for j in range(5)]
        totals[reader] = t
        print(f'{reader:<8} recovered {t[1]}/{t[0]} intact entries ({100 * t[1] / t[0]:.1f} %), '
              f'{t[2]} files with wrong bytes, {t[3]} silent exits of {t[4]} damaged archives')
    print('goal for unlha: >= 99 % recovered, 0 wrong, 0 silent')
    with open(os.path.join(work, 'damage-results.json'), 'w') as f:
        json.dump({'per_kind': results, 'totals': totals}, f, indent=1)


if __name__ == '__main__':
    main()
