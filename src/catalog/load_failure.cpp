// The findings of a catalog that does not open, shared by the plug-in and
// vexal1-host --check, and the search for where an offset of the text lies.
#include "catalog/load_failure.h"

#include <stdlib.h>
#include <string.h>

// Builds the one-line reason for a failed load in a buffer of fixed size. ReaderStop::takeFrom
// copies the stop out of the document, locateOffset reads the text up to that offset to find its
// line, column and surrounding bytes, and readerStopFinding joins the two into words. The same
// read keeps the tail in which filterMessageIn looks for a filter's message, so that search needs
// a read made with toEnd. Each finding appends to what its FindingText already holds.
FindingText::FindingText(char* buffer, int size) : text(buffer), capacity(size), used(0) {
    if (capacity > 0) text[0] = 0;
}

// The terminator takes one byte of the capacity: with 8 bytes and 5 used, 2 more fit and the rest
// is dropped. Without any capacity even the terminator has no room, so nothing is written.
void FindingText::addBytes(const char* bytes, uint32_t count) {
    if (capacity <= 0) return;
    uint32_t room = (uint32_t)(capacity - 1 - used);
    if (count > room) count = room;
    memcpy(text + used, bytes, count);
    used += (int)count;
    text[used] = 0;
}

void FindingText::add(const char* part) { addBytes(part, (uint32_t)strlen(part)); }

void FindingText::addNumber(uint64_t value) {
    char digits[32];
    int count = 0;
    do {
        // Digits arrive lowest first, so every fourth place counted from the right is a comma:
        // 1234567 is built as 765,432,1 and then reversed to 1,234,567. The largest 64-bit value
        // needs 20 digits and 6 commas, which fit in 32 bytes.
        if (count % 4 == 3) digits[count++] = ',';
        digits[count++] = (char)('0' + value % 10);
        value /= 10;
    } while (value);
    char reversed[32];
    for (int index = 0; index < count; ++index) reversed[index] = digits[count - 1 - index];
    addBytes(reversed, (uint32_t)count);
}

// --- Where an offset lies ---

namespace {

bool isContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// Appends a byte to a buffer that keeps its last bytes: when full, the
// older half goes.
void keepLast(char* buffer, uint32_t size, uint32_t& length, char byte) {
    if (length == size) {
        // The ranges can touch the same buffer halves, hence memmove. A full 192-byte buffer falls
        // back to its newest 96 bytes, so a long line costs one move per 96 bytes instead of one
        // per byte.
        memmove(buffer, buffer + size / 2, size - size / 2);
        length = size - size / 2;
    }
    buffer[length++] = byte;
}

// Keeps two records from one pass: the place of the offset, settled once lineDone is set, and the
// latest line that is not empty, which is followed even after that. `position` must be the index
// of the byte being taken, so the caller advances it after each call.
struct Locator {
    TextPlace& place;
    uint64_t offset;
    uint64_t position = 0;

    bool singleByte;

    Locator(TextPlace& target, uint64_t wanted, bool eachByteOne) : place(target), offset(wanted), singleByte(eachByteOne) {}
    bool lineDone = false;  // the offset's line is taken in full
    char line[TextPlace::KeptTail];  // the tail of the line being read
    uint32_t lineLength = 0;

    void take(unsigned char byte) {
        if (byte == '\n') {
            // An empty line leaves the tail as it was, so blank lines at the end do not displace a
            // message.
            if (lineLength) memcpy(place.tail, line, place.tailLength = lineLength);
            lineLength = 0;
        } else {
            keepLast(line, sizeof line, lineLength, (char)byte);
        }
        if (lineDone) return;
        if (position >= offset) {
            if (byte == '\n' || place.afterLength == TextPlace::Around) lineDone = true;
            else place.after[place.afterLength++] = (char)byte;
        } else if (byte == '\n') {
            ++place.line, place.column = 1, place.beforeLength = 0;
        } else {
            // A two-byte UTF-8 character moves the column once, on its first byte.
            if (singleByte || !isContinuation(byte)) ++place.column;
            keepLast(place.before, TextPlace::KeptBefore, place.beforeLength, (char)byte);
        }
    }
    // A last line without a line break has not reached the tail yet.
    void end() {
        if (lineLength) memcpy(place.tail, line, place.tailLength = lineLength);
    }
};

}  // namespace

void locateOffset(HANDLE input, uint64_t offset, bool toEnd, bool singleByte, TextPlace& place) {
    memset(&place, 0, sizeof place);
    place.line = place.column = 1;
    enum : uint32_t { ChunkSize = PipeChunkBytes };
    unsigned char* chunk = (unsigned char*)malloc(ChunkSize);
    if (!chunk) return;
    Locator locator(place, offset, singleByte);
    uint32_t got = 0;
    // Without toEnd the chunk in hand is still finished, so the tail then need not come from the
    // end of the text.
    while (!(locator.lineDone && !toEnd) && os::readInput(input, chunk, ChunkSize, &got) && got) {
        for (uint32_t index = 0; index < got; ++index, ++locator.position) locator.take(chunk[index]);
    }
    locator.end();
    free(chunk);
}

// --- The reader's stop ---

void ReaderStop::takeFrom(const XmlDocument* document) {
    // Zeroing leaves openElement empty, which addReason takes as no element to name.
    memset(this, 0, sizeof *this);
    if (!document) {
        stop = StopNoMemory;
        return;
    }
    stop = document->stop;
    offset = document->stopOffset;
    const XmlNode* open = document->stopNode;
    if (open && open->type == Element && open->name) os::copyText(openElement, open->name, sizeof openElement);
    singleByte = document->encoding.use == EncodingConverted;
}

namespace {

bool endsTheText(LoadStop stop) {
    return stop == StopEmptyInput || stop == StopEndInsideMarkup || stop == StopEndInsideElement;
}

// The reader's own words for the reason, with what the place adds.
void addReason(const ReaderStop& stop, const TextPlace& place, FindingText& text) {
    bool open = stop.openElement[0] != 0;
    switch (stop.stop) {
    case StopTextOutsideElement:
        // The mark counts only at offset 0 and with all three bytes read; otherwise the general
        // description is used.
        if (stop.offset == 0 && place.afterLength >= 3 && memcmp(place.after, "\xEF\xBB\xBF", 3) == 0) {
            text.add("the text begins with a byte-order mark (EF BB BF), which the reader does not take: "
                     "save the catalog as UTF-8 without one");
            return;
        }
        break;
    case StopEndTagMismatch:
        text.add(describe(stop.stop));
        if (open) text.add(" <"), text.add(stop.openElement), text.add(">");
        return;
    case StopEndInsideElement:
        text.add(describe(stop.stop));
        if (open) text.add(": <"), text.add(stop.openElement), text.add(">");
        return;
    default: break;
    }
    text.add(describe(stop.stop));
}

}  // namespace

void readerStopFinding(const ReaderStop& stop, const TextPlace& place, FindingText& text) {
    text.add(endsTheText(stop.stop) ? "reader: stopped at the end of the text, byte offset "
                                    : "reader: stopped at byte offset ");
    text.addNumber(stop.offset);
    text.add(" (line ");
    text.addNumber(place.line);
    text.add(", column ");
    text.addNumber(place.column);
    text.add("): ");
    addReason(stop, place, text);
}

// --- The file and the filter ---

void notOpenedFinding(const char* why, FindingText& text) {
    text.add("the file cannot be opened for reading: ");
    text.add(why);
}

void filterNotStartedFinding(const char* filter, FindingText& text) {
    text.add("filter program: ");
    text.add(filter);
    text.add(os::FilterProgramSuffix);
    text.add(" is not found or cannot be started");
}

// The header's extern declaration gives this constant external linkage; a const at namespace scope
// would otherwise be local to its file.
const char FilterReportsDamage[] = "the compressed data is damaged or cut off, as the filter reports";

void filterFailedFinding(const char* message, uint32_t length, FindingText& text) {
    text.add(FilterReportsDamage);
    text.add(": ");
    // The message as one line: its control bytes (a carriage return) go.
    while (length && (unsigned char)message[length - 1] < ' ') --length;
    text.addBytes(message, length);
}

// The result points into place.tail and has no terminator of its own, so it must be used with
// `length` and while `place` lives. On null, `length` is not written.
const char* filterMessageIn(const char* filter, const TextPlace& place, uint32_t* length) {
    size_t nameLength = strlen(filter);
    // The last "<filter>: " of the tail starts the message.
    for (uint32_t start = place.tailLength; start-- > 0;) {
        // The name, colon and space must fit in the kept bytes: for "gunzip" that is 8, so the
        // comparison stays inside the tail.
        if (place.tailLength - start < nameLength + 2) continue;
        const char* at = place.tail + start;
        if (memcmp(at, filter, nameLength) == 0 && at[nameLength] == ':' && at[nameLength + 1] == ' ') {
            *length = place.tailLength - start;
            return at;
        }
    }
    return nullptr;
}
