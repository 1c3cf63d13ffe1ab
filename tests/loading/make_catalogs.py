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


def cjk(first, count):
    """count characters from U+first on: three bytes each in UTF-8."""
    return ''.join(chr(first + index) for index in range(count))


def hex_bytes(count, seed):
    return ''.join('%02X' % ((index * 7 + seed) & 0xFF) for index in range(count))


def cataloguer_catalog():
    """A small catalog as disc-cataloguing programs write it: long texts of
    thumbnails, archive lists and file contents beside the entries, names of
    255 CJK characters, sizes in binary units to two decimals."""
    members = ''.join('-rw-r--r--?user?group?%d?Jan 5 3:7 2011?dir/file%03d.txt?file?\n' % (index * 13, index)
                      for index in range(90))
    long_file = cjk(0x5000, 251) + '.txt'
    return ('<?xml version="1.0" encoding="UTF-8"?>\n'
            '<!DOCTYPE catalog>\n'
            '<!-- written by the cataloguer: <catalog> holds <media>, which hold <directory> and <file> -->\n'
            '<catalog name="Photo discs" time="2011-01-05 03:07:00" sortedBy="1">\n'
            '<datafile version="2.2"/>\n'
            '<media name="Holiday 2011" number="1" owner="Anna" type="CD" time="2011-01-05 03:07:00">\n'
            '<borrow>Ben, 2011-02-01</borrow>\n'
            '<catlnk name="Work" file="D:\\Catalogs\\work.xml"/>\n'
            '<file name="IMG_0001.png" size="4.37 Gb" time="2011-01-05 03:07:00">'
            '<thumb><![CDATA[89504E47' + hex_bytes(6000, 1) + ']]></thumb>'
            '<exif>Model: X100\nISO: 200</exif><category>Fotos</category></file>\n'
            '<file name="IMG_0002.jpg" size="700.00 Kb"><thumb><![CDATA[89504E47' + hex_bytes(1500, 2) +
            ']]></thumb></file>\n'
            '<file name="archive.zip" size="1.50 Kb"><archivecontent>' + members + '</archivecontent></file>\n'
            '<file name="readme.nfo" size="512.00 byte"><content>' + hex_bytes(32768, 3) + '</content></file>\n'
            '<file name="song.mp3" size="3.20 Mb"><mp3tag artist="Band" title="Song">a comment</mp3tag>'
            '<fileinfo>128 kbps, 44100 Hz</fileinfo><comment>from the radio &amp; more</comment></file>\n'
            '<file name="disc.img" size="2.00 Tb"/>\n'
            '<directory name="' + cjk(0x4E00, 255) + '" time="2011-01-05 03:07:00">\n'
            '<file name="' + long_file + '" size="1023.00 byte"><comment>' + 'x' * 5000 + '</comment></file>\n'
            '</directory>\n'
            '</media>\n'
            '<media name="Backup" number="2" type="DVD"><file name="empty.txt" size="0.00 byte"/></media>\n'
            '</catalog>\n').encode()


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
        'cataloguer.xml': cataloguer_catalog(),
        'cataloguer.xml.gz': gzip_plain(cataloguer_catalog()),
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
