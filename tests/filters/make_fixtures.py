#!/usr/bin/env python3
"""Writes compressed files made by an independent compressor (Python's gzip
and bz2 modules) for the filter tests, with the text they hold, into the
directory given as the first argument."""
import bz2
import gzip
import os
import random
import sys


def text():
    """About 300 KB of catalog-like lines: several of the filters' 64 KiB
    output pieces, with repeats for the compressors to find."""
    pick = random.Random(1234)
    words = ['Urlaub', 'Fotos', 'Musik', 'Backup', 'Gr\u00f6\u00dfe', 'caf\u00e9', '\u65e5\u672c\u8a9e', 'data']
    lines = []
    for number in range(4000):
        lines.append('<file name="%s %s_%04d.jpg" size="%d Kb"/>'
                     % (pick.choice(words), pick.choice(words), pick.randrange(10000), pick.randrange(1, 5000)))
    return ('\n'.join(lines) + '\n').encode()


def main():
    target = sys.argv[1]
    os.makedirs(target, exist_ok=True)
    data = text()
    half = len(data) // 2
    files = {
        'python.txt': data,
        'python.gz': gzip.compress(data, compresslevel=6, mtime=0),
        'python.bz2': bz2.compress(data, 1),
        'python-9.bz2': bz2.compress(data, 9),
        'python-members.gz': gzip.compress(data[:half], mtime=0) + gzip.compress(data[half:], mtime=0),
        'python-streams.bz2': bz2.compress(data[:half], 1) + bz2.compress(data[half:], 1),
    }
    for name, content in files.items():
        with open(os.path.join(target, name), 'wb') as out:
            out.write(content)


if __name__ == '__main__':
    main()
