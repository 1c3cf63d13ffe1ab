#!/usr/bin/env python3
"""Writes the catalogs that the loading tests read, plain and compressed, into
the directory given as the first argument. Each catalog's top-level element is
<catalog name="..."> with the file's own short name, so a test sees which file
was loaded."""
import bz2
import gzip
import io
import os
import sys


def catalog(name, files=1):
    lines = ['<?xml version="1.0" encoding="UTF-8"?>', '<catalog name="%s">' % name,
             '  <media name="Disc 1">']
    for number in range(files):
        lines.append('    <file name="file %06d.txt" size="%d" time="2003-04-05 06:07:08"/>'
                     % (number, number))
    lines += ['  </media>', '</catalog>', '']
    return '\n'.join(lines).encode()


def broken_catalog(name, files):
    """Malformed at once: the reader stops within its first chunk while the
    rest of the stream is still to come."""
    text = catalog(name, files)
    return text.replace(b'<media name="Disc 1">', b'<media name="Disc 1"></a></b></c>', 1)


def gzip_plain(data):
    """A member that stores no name and sets no flag: 1F 8B 08 00."""
    return gzip.compress(data, compresslevel=6, mtime=0)


def gzip_named(data):
    """A member that stores a file name: 1F 8B 08 08."""
    out = io.BytesIO()
    with gzip.GzipFile(filename='catalog.xml', mode='wb', fileobj=out, mtime=0) as member:
        member.write(data)
    return out.getvalue()


def corrupt(data):
    """Keeps the header, overwrites the compressed body from its middle on."""
    middle = len(data) // 2
    return data[:middle] + bytes((index * 37 + 11) & 0xFF for index in range(len(data) - middle))


def main():
    target = sys.argv[1]
    os.makedirs(target, exist_ok=True)
    big = 60000  # about 5 MB of text: many chunks through the pipe
    files = {
        'plain.xml': catalog('plain'),
        'gzip.xml.gz': gzip_plain(catalog('gzip')),
        'bzip2.xml.bz2': bz2.compress(catalog('bzip2'), 1),
        'gzip-named.xml.gz': gzip_named(catalog('gzip-named')),
        'bzip2-9.xml.bz2': bz2.compress(catalog('bzip2-9'), 9),
        'gzip-corrupt.xml.gz': corrupt(gzip_plain(catalog('gzip-corrupt', 2000))),
        'bzip2-corrupt.xml.bz2': corrupt(bz2.compress(catalog('bzip2-corrupt', 2000), 1)),
        'gzip-cut.xml.gz': gzip_plain(catalog('gzip-cut', 2000))[:3000],
        'big.xml': catalog('big', big),
        'big.xml.gz': gzip_plain(catalog('big-gzip', big)),
        'big.xml.bz2': bz2.compress(catalog('big-bzip2', big), 1),
        'big-broken.xml.gz': gzip_plain(broken_catalog('big-broken', big)),
        'big-broken.xml.bz2': bz2.compress(broken_catalog('big-broken', big), 1),
    }
    for name, data in files.items():
        with open(os.path.join(target, name), 'wb') as out:
            out.write(data)


if __name__ == '__main__':
    main()
