#!/usr/bin/env python3
"""Writes the plug-in's strings for the POSIX build from the string tables of
the resource script (and of the Linux build's own texts), so that both builds
show the same texts:
    make_strings.py plugin_strings.inc vexal1.rc linux_texts.rc
Each line of the output is {id, u"English", u"German"},."""
import re
import sys

def tables(script):
    found, language = {}, None
    inside = False
    for line in open(script, encoding="utf-8"):
        words = line.split()
        if words[:1] == ["LANGUAGE"]:
            language = "de" if "LANG_GERMAN" in line else "en" if "LANG_ENGLISH" in line else None
        elif words[:1] == ["STRINGTABLE"]:
            inside = True
        elif inside and words[:1] == ["END"]:
            inside = False
        elif inside and language:
            entry = re.match(r'\s*(\w+)\s+"(.*)"\s*$', line)
            if entry:
                text = entry.group(2).replace('""', '"').replace("\\n", "\n")
                found.setdefault(entry.group(1), {})[language] = text
    return found

def literal(text):
    return 'u"' + text.replace("\\", "\\\\").replace('"', '\\"').replace("\n", "\\n") + '"'

def main():
    strings = {}
    for script in sys.argv[2:]:
        strings.update(tables(script))
    with open(sys.argv[1], "w", encoding="utf-8") as out:
        for name, texts in strings.items():
            english = texts.get("en", "")
            out.write("{%s, %s, %s},\n" % (name, literal(english), literal(texts.get("de", english))))

main()
