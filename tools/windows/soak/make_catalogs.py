#!/usr/bin/env python3
"""Writes the catalogs the soak browses into the given directory: a good one,
the same compressed with gzip and with bzip2 (the two recognised forms), a
truncated one, one compressed but cut short, an empty one and one of noise."""
import bz2
import gzip
import pathlib
import random
import sys

out = pathlib.Path(sys.argv[1])
out.mkdir(parents=True, exist_ok=True)


def good_catalog():
    lines = ['<?xml version="1.0" encoding="UTF-8"?>', '<!DOCTYPE catalog>', '<catalog name="Archive">']
    for media in range(3):
        lines.append(f'  <media name="Disc {media}" time="2003-07-14 18:30:00">')
        for directory in range(6):
            lines.append(f'    <directory name="Folder {directory}" time="2004-0{directory + 1}-02 10:00:00">')
            lines.append('      <!-- a comment, never listed -->')
            for sub in range(2):
                lines.append(f'      <directory name="Sub {sub}">')
                for file in range(8):
                    lines.append(f'        <file name="n&#228;me {file} &amp; co.txt" size="{file},5 Mb" '
                                 f'time="2005-12-{file + 1:02} 23:59:{file:02}"/>')
                lines.append('        <note>text between entries</note>')
                lines.append('      </directory>')
            for file in range(5):
                lines.append(f'      <file name="Photo {file}.jpg" size="{700 + file} Kb"/>')
            lines.append('    </directory>')
        lines.append('    <file name="readme.txt" size="1 Kb"/>')
        lines.append('  </media>')
    lines.append('</catalog>')
    return ('\n'.join(lines) + '\n').encode()


good = good_catalog()
(out / 'good.xml').write_bytes(good)
(out / 'good.xml.gz').write_bytes(gzip.compress(good, mtime=0))      # 1F 8B 08 00
(out / 'good.xml.bz2').write_bytes(bz2.compress(good, 1))            # "BZh1"
(out / 'broken.xml').write_bytes(good[: len(good) * 2 // 3])
(out / 'broken.xml.gz').write_bytes(gzip.compress(good, mtime=0)[:400])
(out / 'empty.xml').write_bytes(b'')
noise = random.Random(7)
(out / 'noise.xml').write_bytes(bytes(noise.choice(b'<>/?!="\' ab&;-[]\x00\xff') for _ in range(5000)))
