// What a catalog says about an entry beyond its name, size and time: the
// comment and category users wrote, the disc it is on, and what the
// cataloguing program read from music, media and photo files. Each is a
// field that file managers show as a column.
#pragma once

#include <stdint.h>

struct XmlNode;

// In the order the host numbers them.
enum EntryField : int32_t {
    FieldComment,
    FieldCategory,
    FieldDisc,
    FieldDiscNumber,
    FieldDiscType,
    FieldDiscOwner,
    FieldLentTo,
    FieldArtist,
    FieldTitle,
    FieldAlbum,
    FieldYear,
    FieldTrack,
    FieldTagComment,
    FieldMediaInfo,
    FieldPhoto,
    FieldStored,  // which of thumbnail, contents and archive list the entry has
    FieldCount
};

struct FieldInfo {
    const char* name;  // the column's name for the host: ASCII, without ".", "|" or ":"
    bool numeric;      // a whole number rather than a text
};
extern const FieldInfo entryFields[FieldCount];

// The bytes a field's text takes at most in its one-line form, terminator
// included: every byte of the longest text or value the reader keeps may be
// a line break, which becomes three.
enum : int32_t { FieldTextSize = 3 * 4000 + 1 };

// The `media` element that `entry` lies in, the entry itself when it is one;
// null above the discs.
const XmlNode* mediaOf(const XmlNode* entry);

// Where each field of one entry comes from: its text as the catalog holds
// it, or null when the element or attribute is absent or has no value; for a
// numeric field the digits, to be read with wholeNumber. Found in one pass
// over the entry's, its tag's and its disc's children (the first of each name
// counts), so the sixteen fields of a row do not each walk them again.
struct FieldSources {
    const char* text[FieldCount];
};
// `media` is the entry's disc, mediaOf(entry), which the caller may know already.
FieldSources sourcesOf(const XmlNode* entry, const XmlNode* media);

// `text` on one line, into `target` of `capacity` bytes, terminated: blanks
// and line breaks at both ends go, and every run of blanks that holds a line
// break (CR, LF or CR LF; an empty line adds nothing) becomes " / ". Gives
// the length without the terminator; a text that does not fit is cut at a
// character boundary.
int32_t oneLine(const char* text, char* target, int32_t capacity);

// A whole decimal number: an optional sign and digits, nothing else, within
// 32 bits.
bool wholeNumber(const char* text, int32_t* value);
