// Why a catalog does not open, in the words that the plug-in shows and that
// vexal1-host --check prints: each finding is one line, without a line break.
#pragma once

#include "platform/platform.h"
#include <stdint.h>

#include "xml/xml_document.h"

enum : int { FindingSize = 512 };

// Text written into a fixed buffer: what does not fit is cut, and the text
// stays terminated.
struct FindingText {
    char* text;
    int capacity;
    int used;

    FindingText(char* buffer, int size);
    void add(const char* part);
    void addBytes(const char* bytes, uint32_t count);
    // Digits with a comma between thousands, as --check writes its figures.
    void addNumber(uint64_t value);
};

// Where an offset of a text lies, found by reading the text from its start.
struct TextPlace {
    enum : uint32_t { Around = 48, KeptBefore = 4 * Around, KeptTail = 256 };
    uint64_t line, column;  // from 1; columns count UTF-8 characters
    // The offset's line: bytes before the offset (the last of them, at least
    // Around), and up to Around bytes from the offset on.
    char before[KeptBefore];
    uint32_t beforeLength;
    char after[Around];
    uint32_t afterLength;
    // The last bytes of the text's last line that is not empty, when the
    // text was read to its end: where a filter's message stands.
    char tail[KeptTail];
    uint32_t tailLength;
};

// Reads `input` from where it stands: up to the end of the offset's line,
// or to the end of the text when `toEnd`. Columns count UTF-8 characters, or
// bytes in a text that was converted from a single-byte encoding.
void locateOffset(HANDLE input, uint64_t offset, bool toEnd, bool singleByte, TextPlace& place);

// Where and why the reader stopped, as the document recorded it.
struct ReaderStop {
    LoadStop stop;
    uint64_t offset;
    char openElement[64];  // the element open there, or empty
    bool singleByte;       // converted from a single-byte encoding: every byte is a character

    // From a document whose load gave false; StopNoMemory for none at all.
    void takeFrom(const XmlDocument* document);
};

// "the file cannot be opened for reading: " and why.
void notOpenedFinding(const char* why, FindingText& text);
// "filter program: gunzip.exe is not found or cannot be started".
void filterNotStartedFinding(const char* filter, FindingText& text);
// The words for a filter that failed, and the finding with its message.
extern const char FilterReportsDamage[];
void filterFailedFinding(const char* message, uint32_t length, FindingText& text);
// "reader: stopped at byte offset 120 (line 4, column 7): " and why.
void readerStopFinding(const ReaderStop& stop, const TextPlace& place, FindingText& text);

// The filter's message in the tail of its output ("gunzip: ..." to the
// end), or null; `length` gets its length. A filter writes its one message
// line on the same pipe as the text, right before it ends.
const char* filterMessageIn(const char* filter, const TextPlace& place, uint32_t* length);
