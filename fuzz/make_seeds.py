#!/usr/bin/env python3
"""Writes the seed corpora from the test cases: every plain string-literal row
of the reader's and the entry records' tests, and the sample catalogs.
Run again after adding test rows: python3 fuzz/make_seeds.py"""
import ast
import hashlib
import pathlib
import re

root = pathlib.Path(__file__).resolve().parent.parent
literal = r'"(?:[^"\\\n]|\\.)*"'
# A row: { "input" , ... } whose input is one or more adjacent literals.
row = re.compile(r'\{\s*((?:' + literal + r'\s*)+),')


def cpp_bytes(source):
    out = b""
    for piece in re.findall(literal, source):
        body = piece[1:-1]
        # C++ \x takes every following hex digit; Python's takes two. Rows here
        # use two-digit escapes, so the Python reading matches.
        out += ast.literal_eval("b'" + body.replace("'", "\\'") + "'") if body.isascii() else body.encode()
    return out


def rows(path):
    return [cpp_bytes(match.group(1)) for match in row.finditer(path.read_text(encoding="utf-8"))]


def write(corpus, inputs):
    directory = root / "fuzz" / "corpus" / corpus
    directory.mkdir(parents=True, exist_ok=True)
    for data in inputs:
        (directory / hashlib.sha1(data).hexdigest()).write_bytes(data)


markup = []
for name in ("markup_reader_tests.cpp", "byte_source_tests.cpp", "xml_tree_tests.cpp"):
    path = root / "tests" / "xml" / name
    if path.exists():
        markup += rows(path)
markup += [path.read_bytes() for path in sorted((root / "samples").glob("*.xml"))]


def catalog(declaration, name):
    return (declaration + b'<catalog name="' + name + b'"><media name="m"><directory name="d">'
            b'<file name="' + name + b'.txt" size="1 Kb" time="2003-07-14 18:30:00"/>'
            b'</directory></media></catalog>')


# The grammar's edges: texts, comments and CDATA sections one byte either side
# of the longest kept, passed over or kept; attribute values of 4,000 bytes
# and one more; and catalogs declared in single-byte encodings, with bytes
# that are not UTF-8 in their names.
longest_text, longest_marked = 4000, 3997
for length in (longest_text, longest_text + 1):
    markup.append(b"<a>" + b"t" * length + b"</a>")
    markup.append(b'<a b="' + b"v" * length + b'"/>')
    markup.append(b"<a b='" + b"&amp;" + b"v" * (length - 5) + b"'>x</a>")
for length in (longest_marked, longest_marked + 1):
    markup.append(b"<a><!--" + b"c" * length + b"--></a>")
    markup.append(b"<a><![CDATA[" + b"d" * length + b"]]></a>")
# A text passed over between nodes. Every seed fits the reader target's
# -max_len (fuzz/run.sh), which leaves room for one token over its limit.
markup.append(b"<a>" + b"t" * (longest_text + 1) + b"<b/>u<!--c--></a>")
for encoding in (b"ISO-8859-1", b"windows-1252", b"iso-8859-15", b"UTF-8"):
    declaration = b'<?xml version="1.0" encoding="' + encoding + b'"?>\n'
    markup.append(catalog(declaration, b"Caf\xe9 \x80 \xff"))
    markup.append(catalog(declaration.replace(b'"', b"'"), b"plain"))
write("reader", markup)

attributes = rows(root / "tests" / "windows" / "catalog" / "entry_records_tests.cpp") \
    if (root / "tests" / "windows" / "catalog" / "entry_records_tests.cpp").exists() else []
sizes = [text for text in attributes if re.search(rb"[KMGTb]|^\d*$", text) and not text.startswith(b"<")]
times = [text for text in attributes if re.search(rb"\d+-\d+", text) and not text.startswith(b"<")]
write("size_text", sizes + [b"1,5 Mb", b"700 Kb", b"4.7 Gb", b"-1 Kb", b"20000000 Tb"])
write("time_text", times + [b"2003-07-14 18:30:00", b"2003-7-4 8:5:0", b"2003-13-01 00:00:00",
                            b"1601-01-01 00:00:00", b"30827-12-31 23:59:59", b"2000-02-29 12:00:00 UTC"])
