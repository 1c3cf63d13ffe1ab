#!/usr/bin/env python3
"""Writes compressed files made by an independent compressor (Python's gzip
and bz2 modules) for the filter tests, with the text they hold, into the
directory given as the first argument."""
import bz2
import gzip
import os
import random
import subprocess
import sys

BLOCK_MARK = 0x314159265359
END_MARK = 0x177245385090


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
    bzip2_cases(target)


def mark_positions(packed, mark):
    """Every bit position at which the 48-bit mark stands."""
    bits = bin(int.from_bytes(b'\x01' + packed, 'big'))[3:]
    pattern = format(mark, '048b')
    found, start = [], bits.find(pattern)
    while start >= 0:
        found.append(start)
        start = bits.find(pattern, start + 1)
    return found


def flip_bit(packed, bit):
    changed = bytearray(packed)
    changed[bit // 8] ^= 0x80 >> (bit % 8)
    return bytes(changed)


def unruly(pick, alphabet, size):
    """`size` bytes from `alphabet` without four equal bytes in a row, so that
    bzip2's first run-length step keeps every byte: a block of size 1 then
    holds exactly 99,981 of them."""
    out = bytearray()
    while len(out) < size:
        byte = pick.choice(alphabet)
        if len(out) >= 3 and out[-1] == out[-2] == out[-3] == byte:
            continue
        out.append(byte)
    return bytes(out)


def spelling(word):
    """The bytes whose presence bits in bzip2's symbol map spell the 16-bit
    `word`, in the map's range `base`: bit 15 is the range's first byte."""
    return lambda base: [base * 16 + bit for bit in range(16) if word & (0x8000 >> bit)]


def with_mark_in_symbol_map(pick, mark):
    """A size-1 stream of three blocks whose middle block uses exactly the
    bytes that make its symbol map spell `mark`: a mark that is no mark, in
    the middle of a block. Ranges 4 to 6 (0x40 to 0x6F) are the only ones
    used, so the three map words follow one another."""
    alphabet = []
    for offset, shift in enumerate((32, 16, 0)):
        alphabet += spelling((mark >> shift) & 0xFFFF)(4 + offset)
    letters = bytes(range(0x61, 0x7B))
    data = unruly(pick, letters, 99981) + unruly(pick, alphabet, 99981) + unruly(pick, letters, 50000)
    packed = bz2.compress(data, 1)
    blocks = len(mark_positions(packed, BLOCK_MARK))
    ends = len(mark_positions(packed, END_MARK))
    assert blocks + ends == 3 + 1 + 1, 'the chance mark is missing'
    return packed


def bzip2_cases(target):
    """The table of bzip2 files for bunzip2 on every number of threads, each
    with what `bzip2 -dc` makes of it: NAME.bz2, NAME.out and NAME.status
    (its exit code), and the list of names in bunzip2-cases.txt."""
    pick = random.Random(26)
    catalog = text()
    many = catalog * 120  # about 25 MB: about 250 blocks of size 1
    random_bytes = pick.randbytes(200000)
    incompressible = pick.randbytes(12 * 900000)  # 12 full blocks of size 9
    five = bz2.compress(catalog[:250000] + random_bytes + catalog[:150000], 1)
    marks = mark_positions(five, BLOCK_MARK)
    middle = marks[len(marks) // 2]
    last = marks[-1]
    cases = {
        'one-block-1': bz2.compress(catalog[:60000], 1),
        'one-block-9': bz2.compress(catalog, 9),
        'many-blocks-1': bz2.compress(many, 1),
        'many-blocks-9': bz2.compress(incompressible, 9),
        'streams': (bz2.compress(catalog, 1) + bz2.compress(b'', 9) + bz2.compress(random_bytes, 9)
                    + bz2.compress(catalog[:1000], 5) + bz2.compress(many[:3000000], 1)),
        'streams-then-zeros': bz2.compress(catalog, 1) + bz2.compress(catalog, 2) + bytes(3000),
        'chance-block-mark': with_mark_in_symbol_map(pick, BLOCK_MARK),
        'chance-end-mark': with_mark_in_symbol_map(pick, END_MARK),
        'damaged-crc-middle-block': flip_bit(five, middle + 48 + 5),
        'damaged-data-middle-block': flip_bit(five, middle + 48 + 32 + 1 + 24 + 16 + 200),
        'last-block-cut': five[:(last + len(five) * 8) // 16],
        'not-bzip2': b'<?xml version="1.0"?><catalog/>\n',
    }
    for name, packed in cases.items():
        with open(os.path.join(target, name + '.bz2'), 'wb') as out:
            out.write(packed)
        run = subprocess.run(['bzip2', '-dc'], input=packed, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        with open(os.path.join(target, name + '.out'), 'wb') as out:
            out.write(run.stdout)
        with open(os.path.join(target, name + '.status'), 'w') as out:
            out.write('%d\n' % run.returncode)
    with open(os.path.join(target, 'bunzip2-cases.txt'), 'w') as out:
        out.write(''.join(name + '\n' for name in cases))


if __name__ == '__main__':
    main()
