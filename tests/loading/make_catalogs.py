#!/usr/bin/env python3
"""Writes the catalogs that the loading tests read, plain and compressed, into
the directory given as the first argument. Each catalog's top-level element is
<catalog name="..."> with the file's own short name, so a test sees which file
was loaded."""
import bz2
import gzip
import io
import os
import struct
import sys
import zlib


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


def late_broken_catalog(name, files):
    """Malformed halfway: the reader stops with many chunks read and the
    filter still writing the rest."""
    text = catalog(name, files)
    middle = text.index(b'<file name="file %06d.txt"' % (files // 2))
    return text[:middle] + b'</a>' + text[middle:]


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


def png(width, height, pixel):
    """A real PNG of 8-bit RGB pixels, pixel(x, y) giving (r, g, b)."""
    def chunk(kind, data):
        return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data) & 0xFFFFFFFF)
    rows = b''.join(b'\0' + b''.join(bytes(pixel(x, y)) for x in range(width)) for y in range(height))
    header = struct.pack('>IIBBBBB', width, height, 8, 2, 0, 0, 0)
    return b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', header) + chunk(b'IDAT', zlib.compress(rows)) + chunk(b'IEND', b'')


def sunset_pixel(x, y):
    return (255, 128 + y * 3, x * 5)


def tiles_pixel(x, y):
    """Tiles of 5 by 5 pixels, yellow and blue in turn."""
    return (0, 0, 255) if (x // 5 + y // 5) % 2 else (255, 255, 0)


def sunset_png():
    return png(48, 32, sunset_pixel)  # wider than high


def tiles_png():
    return png(20, 30, tiles_pixel)  # higher than wide


def stored_catalog():
    """A catalog with what cataloguing programs store beside the entries:
    real PNG thumbnails, the contents of small files whole and cut, an
    archive's member list with files, folders and implied folders, and
    hex that does not read, or reads as no picture."""
    sunset = sunset_png()
    tiles = tiles_png()
    nfo = b'Holiday 2011\r\nDisc 1 of 2: photos and the tour notes\r\n'
    diz = bytes(range(256)) * 8  # the first 2,048 bytes of a longer file
    members = ('-rw-r--r--?anna?users?1234?Jan 5 3:07 2011?notes/tour.txt?F?\n'
               'drwxr-xr-x?anna?users?0?Jan 5 3:07 2011?notes/?D?\n'
               '-rw-r--r--?anna?users?5120?Feb 2 14:30 2011?photos/2011/day1.jpg?F?\n'
               '-rw-r--r--?anna?users?77?Mar 9 9:05 2010?README?F?\n'
               'a line that reads as no member\n')
    return ('<?xml version="1.0" encoding="UTF-8"?>\n'
            '<catalog name="Holiday discs" time="2011-01-05 03:07:00">\n'
            '<media name="Disc 1" number="1" type="CD" time="2011-01-05 03:07:00">\n'
            '<file name="sunset.png" size="3.20 Mb" time="2011-01-05 03:07:00"><thumb><![CDATA[' +
            sunset.hex().upper() + ']]></thumb></file>\n'
            '<file name="tiles.png" size="700.00 Kb" time="2011-01-05 03:07:00"><thumb><![CDATA[' +
            tiles.hex().upper() + ']]></thumb></file>\n'
            '<file name="broken.png" size="1.00 Mb"><thumb><![CDATA[89504E47XYZ]]></thumb></file>\n'
            '<file name="torn.png" size="1.00 Mb"><thumb><![CDATA[' + sunset[:60].hex().upper() +
            ']]></thumb></file>\n'
            '<file name="disc.nfo" size="%d.00 byte" time="2011-01-05 03:07:00"><content>' % len(nfo) +
            nfo.hex().upper() + '</content></file>\n'
            '<file name="file_id.diz" size="12.50 Kb" time="2011-01-05 03:07:00"><content>' +
            diz.hex().upper() + '</content></file>\n'
            '<file name="tour.zip" size="6.30 Kb" time="2011-01-05 03:07:00"><archivecontent>' + members +
            '</archivecontent></file>\n'
            '</media>\n'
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


def gzip_member(data, flags=0, extra=b'', name=b'', comment=b''):
    """One gzip member with the header fields that `flags` names (FTEXT 1,
    FHCRC 2, FEXTRA 4, FNAME 8, FCOMMENT 16), a time and the OS byte 3."""
    header = b'\x1f\x8b\x08' + bytes([flags]) + struct.pack('<I', 1300000000) + b'\x02\x03'
    if flags & 4:
        header += struct.pack('<H', len(extra)) + extra
    if flags & 8:
        header += name + b'\0'
    if flags & 16:
        header += comment + b'\0'
    if flags & 2:
        header += struct.pack('<H', zlib.crc32(header) & 0xFFFF)
    deflate = zlib.compressobj(6, zlib.DEFLATED, -15)
    body = deflate.compress(data) + deflate.flush()
    return header + body + struct.pack('<II', zlib.crc32(data), len(data) & 0xFFFFFFFF)


def form_catalogs():
    """One catalog per form of the first bytes, each <catalog name="..."> with
    the form's own name: the gzip flags, two members, every bzip2 block size,
    and files that only begin like one of them."""
    files = {}
    flags = {'text': 1, 'hcrc': 2, 'extra': 4, 'name': 8, 'comment': 16, 'all': 31}
    for form, flag in flags.items():
        files['form-gzip-%s.xml.gz' % form] = gzip_member(
            catalog('gzip-' + form), flag, extra=b'AB\x02\x00xy', name=b'music.xml', comment=b'a comment')
    whole = catalog('gzip-members')
    files['form-gzip-members.xml.gz'] = gzip_member(whole[:100], 8, name=b'a.xml') + gzip_member(whole[100:])
    # A reserved flag bit: gzip refuses it ("is encrypted -- not supported").
    files['form-gzip-reserved.xml.gz'] = gzip_member(catalog('gzip-reserved'), 0x20)
    for level in range(1, 10):
        files['form-bzip2-%d.xml.bz2' % level] = bz2.compress(catalog('bzip2-%d' % level), level)
    files['form-bzip2-0.xml.bz2'] = b'BZh0' + bz2.compress(catalog('bzip2-0'), 1)[4:]
    files['form-bzip2-x.xml.bz2'] = b'BZhx' + bz2.compress(catalog('bzip2-x'), 1)[4:]
    files['form-plain.xml'] = catalog('plain-form')
    return files


def encoded_catalog(encoding, name):
    """A catalog whose declaration names `encoding` (none when None) and
    whose one file is named by the bytes `name`."""
    declaration = b'' if encoding is None else b'<?xml version="1.0" encoding="' + encoding.encode() + b'"?>\n'
    return (declaration + b'<catalog name="encoded"><media name="Disc">'
            b'<file name="' + name + b'" size="1"/></media></catalog>\n')


# The names of the encoding families, as bytes of each encoding; the loading
# tests list them in UTF-16.
encoded_names = {
    'ISO-8859-1': 'Café Müller ñ ß'.encode('iso-8859-1'),
    'iso-8859-2': 'Łódź Žluťoučký kůň'.encode('iso-8859-2'),
    'ISO-8859-7': 'Αθήνα Ελλάδα'.encode('iso-8859-7'),
    'ISO-8859-15': '€uro Œuvre Šš Žž'.encode('iso-8859-15'),
    'windows-1251': 'Москва Ёё'.encode('cp1251'),
    # 0x81 stands for no character in windows-1252.
    'windows-1252': '€ “q” Œ'.encode('cp1252') + b' \x81',
    'Latin2': 'Łódź'.encode('iso-8859-2'),
    'CP1252': '€'.encode('cp1252'),
    # US-ASCII has no upper half.
    'US-ASCII': b'ascii \xe4',
    None: 'Ünïcødé 日本'.encode(),
    # Not converted: read as UTF-8, as without a declaration.
    'KOI8-R': 'Привет'.encode(),
}


def encoding_catalogs():
    return {'encoding-%s.xml' % (encoding or 'none'): encoded_catalog(encoding, name)
            for encoding, name in encoded_names.items()}


def corrupt(data):
    """Keeps the header, overwrites the compressed body from its middle on."""
    middle = len(data) // 2
    return data[:middle] + bytes((index * 37 + 11) & 0xFF for index in range(len(data) - middle))


def first_half(data):
    return data[:len(data) // 2]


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
        'stored.xml': stored_catalog(),
        'sunset.png': sunset_png(),
        'tiles.png': tiles_png(),
        'big-broken-late.xml.gz': gzip_plain(late_broken_catalog('big-broken-late', big)),
        'big-broken-late.xml.bz2': bz2.compress(late_broken_catalog('big-broken-late', big), 1),
        # Cut halfway: the filter writes half the text, then fails.
        'big-cut.xml.gz': first_half(gzip_plain(catalog('big-cut', big))),
        'big-cut.xml.bz2': first_half(bz2.compress(catalog('big-cut', big), 1)),
    }
    files.update(form_catalogs())
    files.update(encoding_catalogs())
    for name, data in files.items():
        with open(os.path.join(target, name), 'wb') as out:
            out.write(data)


if __name__ == '__main__':
    main()
