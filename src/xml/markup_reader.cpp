// The markup reader: one pass over the byte source with one byte of lookahead.
// The open node is its only state: no recursion and no stack of open elements,
// so the nesting depth is bounded by memory alone.
#include <stddef.h>
#include <string.h>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "xml/markup_reader.h"

namespace {

enum ByteClass : unsigned char {
    Space = 1,          // 0x00 to 0x20
    ElementNameEnd = 2, // whitespace, ">", "/", "?": element names, PI targets
    AttributeNameEnd = 4, // whitespace, "=", ">", "?"
    EndTagNameEnd = 8,  // whitespace, ">"
    ListEnd = 16,       // "/", ">", "?": the end of an attribute list
    TerminatorEnd = 32, // ">": the last byte of "-->" and "]]>"
    TextEnd = 64,       // "<": the end of a text run
    Reference = 128,    // "&": a token with it is decoded before it is stored
};

struct ByteClassTable {
    unsigned char of[256];
    constexpr ByteClassTable() : of() {
        for (int byte = 0; byte <= 0x20; ++byte)
            of[byte] = Space | ElementNameEnd | AttributeNameEnd | EndTagNameEnd;
        of[(unsigned char)'>'] = ElementNameEnd | AttributeNameEnd | EndTagNameEnd | ListEnd | TerminatorEnd;
        of[(unsigned char)'<'] = TextEnd;
        of[(unsigned char)'/'] = ElementNameEnd | ListEnd;
        of[(unsigned char)'?'] = ElementNameEnd | AttributeNameEnd | ListEnd;
        of[(unsigned char)'='] = AttributeNameEnd;
        of[(unsigned char)'&'] = Reference;
    }
};

constexpr ByteClassTable byteClasses;

// Only for bytes 0 to 255; callers test for the end of the input first.
inline bool is(int byte, unsigned char byteClass) {
    return byteClasses.of[byte] & byteClass;
}

enum : int { EndOfInput = -1, TokenTooLong = -2 };

// The hot loops work on the read buffer directly rather than through
// nextByte, copying each byte into the token as they pass it; the outcome is
// that of pushing byte by byte. (Tokens are a few bytes long: a call to the
// runtime's memchr or memcpy per token costs more than the bytes themselves.)

// Appends bytes to token up to the first byte for which isStop holds, which is
// consumed and returned. EndOfInput when the input ends first (what was read is
// kept), TokenTooLong when the bytes do not fit; the next byte is then the one
// that did not, so that the caller can tell where.
template <uint32_t Capacity, typename StopTest>
int collectUntil(MarkupReader& reader, TokenBuffer<Capacity>& token, StopTest isStop) {
    for (;;) {
        if (reader.position == reader.filled && !reader.readChunk()) return EndOfInput;
        const unsigned char* from = reader.buffer + reader.position;
        const unsigned char* const end = reader.buffer + reader.filled;
        unsigned char* to = token.data + token.length;
        unsigned char* const full = token.data + Capacity;
        while (from != end && !isStop(*from)) {
            if (to == full) {
                reader.position = from - reader.buffer;
                return TokenTooLong;
            }
            *to++ = *from++;
        }
        token.length = to - token.data;
        reader.position = from - reader.buffer;
        if (from != end) {
            ++reader.position;
            return *from;
        }
    }
}

template <uint32_t Capacity>
int collectUntilClass(MarkupReader& reader, TokenBuffer<Capacity>& token, unsigned char stopClass) {
    return collectUntil(reader, token, [stopClass](unsigned char byte) { return is(byte, stopClass); });
}

template <uint32_t Capacity>
int collectUntilByte(MarkupReader& reader, TokenBuffer<Capacity>& token, unsigned char stopByte) {
    return collectUntil(reader, token, [stopByte](unsigned char byte) { return byte == stopByte; });
}

// Most tokens lie whole in the read buffer and hold no "&": those are taken
// from the buffer itself, without the copy into a token buffer, the search
// for references and, for a name met before, any copy at all. Where one is not,
// nothing is consumed and the caller reads it byte by byte, with the same
// outcome.
//
// A name: its first byte is the one just read, before the position, and
// whatever it is, it is part of the name. The name ends before the first byte
// after it in stopClass; when that byte is in the buffer, at most `longest`
// bytes from the start and no "&" comes before it, it is consumed and
// returned, `start` and `length` give the name. Otherwise -1. One table
// look-up a byte finds the stop and the reference alike.
inline int takeNameInBuffer(MarkupReader& reader, uint32_t longest, unsigned char stopClass,
                            const unsigned char*& start, uint32_t& length) {
    start = reader.buffer + reader.position - 1;
    const unsigned char* at = start + 1;
    const unsigned char* end = reader.buffer + reader.filled;
    if (end - start > ptrdiff_t(longest)) end = start + longest + 1;  // room for the stop byte
    if (*start == '&') return -1;
    const unsigned char ends = stopClass | Reference;
    while (at != end && !is(*at, ends)) ++at;
    if (at == end || *at == '&') return -1;
    length = uint32_t(at - start);
    reader.position = uint32_t(at - reader.buffer) + 1;
    return *at;
}

// The first byte in [at, end) that is `quote` or "&", or end. Values are tens
// of bytes long, so where the processor has 16-byte compares they are
// searched 16 bytes at a time.
inline const unsigned char* findQuoteOrReference(const unsigned char* at, const unsigned char* end,
                                                 unsigned char quote) {
#ifdef __SSE2__
    const __m128i quotes = _mm_set1_epi8(static_cast<char>(quote)), ampersands = _mm_set1_epi8('&');
    for (; end - at >= 16; at += 16) {
        __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        int found = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(bytes, quotes), _mm_cmpeq_epi8(bytes, ampersands)));
        if (found) return at + __builtin_ctz(static_cast<unsigned>(found));
    }
#endif
    while (at != end && *at != quote && *at != '&') ++at;
    return at;
}

// A quoted value, from the position up to the closing quote: as for a name,
// with the quote consumed and true, or false and nothing consumed.
inline bool takeValueInBuffer(MarkupReader& reader, unsigned char quote, uint32_t& length) {
    const unsigned char* start = reader.buffer + reader.position;
    const unsigned char* end = reader.buffer + reader.filled;
    if (end - start > ptrdiff_t(LongestText)) end = start + LongestText + 1;  // room for the quote
    const unsigned char* at = findQuoteOrReference(start, end, quote);
    if (at == end || *at != quote) return false;
    length = uint32_t(at - start);
    reader.position = uint32_t(at - reader.buffer) + 1;
    return true;
}

// Consumes bytes up to the first one in stopClass, which is consumed and
// returned, as collectUntil does but keeping none; EndOfInput when the input
// ends first.
int skipUntilClass(MarkupReader& reader, unsigned char stopClass) {
    for (;;) {
        if (reader.position == reader.filled && !reader.readChunk()) return EndOfInput;
        const unsigned char* from = reader.buffer + reader.position;
        const unsigned char* const end = reader.buffer + reader.filled;
        while (from != end && !is(*from, stopClass)) ++from;
        reader.position = from - reader.buffer;
        if (from != end) {
            ++reader.position;
            return *from;
        }
    }
}

// The first byte in [at, end) that is not whitespace (above 0x20), or end.
// A catalog's lines are indented by tens of spaces, so where the processor
// has 16-byte compares they are searched 16 bytes at a time.
inline const unsigned char* findNonSpace(const unsigned char* at, const unsigned char* end) {
#ifdef __SSE2__
    const __m128i spaces = _mm_set1_epi8(0x20);
    for (; end - at >= 16; at += 16) {
        __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        // A byte is whitespace where the greater of it and 0x20 is 0x20.
        unsigned space = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_max_epu8(bytes, spaces), spaces)));
        if (space != 0xFFFF) return at + __builtin_ctz(~space);
    }
#endif
    while (at != end && is(*at, Space)) ++at;
    return at;
}

// Consumes whitespace; gives the first other byte, or EndOfInput. Most runs
// inside a tag are one space, between two attributes: that one is passed
// without the search.
inline int skipSpace(MarkupReader& reader, int byte) {
    if (byte >= 0 && is(byte, Space) && reader.position != reader.filled && !is(reader.buffer[reader.position], Space))
        return reader.buffer[reader.position++];
    while (byte >= 0 && is(byte, Space)) {
        const unsigned char* at = findNonSpace(reader.buffer + reader.position, reader.buffer + reader.filled);
        reader.position = uint32_t(at - reader.buffer);
        byte = reader.nextByte();
    }
    return byte;
}

// Records why a token inside markup failed: the input ended, or the next byte
// did not fit.
void stopInToken(MarkupReader& reader, int failure, LoadStop tooLong, XmlNode* open) {
    reader.stopAt(failure == TokenTooLong ? tooLong : StopEndInsideMarkup, reader.nextByteOffset(), open);
}

// Reads on through a comment or CDATA section too long to keep, up to the end
// of its terminator; false when the input ends first. tail holds the two
// content bytes before the next one, so that a terminator split across read
// chunks (or begun in the kept part) is found as well.
bool skipTerminated(MarkupReader& reader, const char* terminator, unsigned char tail[2]) {
    for (;;) {
        if (reader.position == reader.filled && !reader.readChunk()) return false;
        const unsigned char* const start = reader.buffer + reader.position;
        const unsigned char* const end = reader.buffer + reader.filled;
        const unsigned char* from = start;
        for (;;) {
            while (from != end && !is(*from, TerminatorEnd)) ++from;
            if (from == end) break;
            ptrdiff_t seen = from - start;
            unsigned char last = seen >= 1 ? from[-1] : tail[1];
            unsigned char first = seen >= 2 ? from[-2] : seen == 1 ? tail[1] : tail[0];
            ++from;
            if (first == terminator[0] && last == terminator[1]) {
                reader.position = from - reader.buffer;
                return true;
            }
        }
        ptrdiff_t seen = end - start;
        tail[0] = seen >= 2 ? end[-2] : tail[1];
        tail[1] = end[-1];
        reader.position = reader.filled;
    }
}

// Comment and CDATA content up to the first terminator; the buffer holds the
// terminator too, which is then dropped. Content too long for it is read to its
// end and passed over without a node.
bool readTerminatedContent(MarkupReader& reader, XmlNode* open, NodeType type, const char* terminator) {
    if (type == CData && keepsText(open)) return reader.readKeptCData(open);
    uint64_t start = reader.nextTextOffset();
    TextBuffer content;
    content.clear();
    for (;;) {
        int byte = collectUntilClass(reader, content, TerminatorEnd);
        if (byte == EndOfInput) {
            reader.stopAt(StopEndInsideMarkup, reader.nextByteOffset(), open);
            return false;
        }
        bool closes = byte >= 0 && content.length >= 2 && content.data[content.length - 2] == terminator[0] &&
                      content.data[content.length - 1] == terminator[1];
        if (byte == TokenTooLong || !content.push(static_cast<unsigned char>(byte))) {
            // The buffer is full: with the ">" just read, or with the byte
            // that did not fit still to come.
            unsigned char tail[2] = {content.data[LongestText - 2], content.data[LongestText - 1]};
            if (byte >= 0) tail[0] = tail[1], tail[1] = static_cast<unsigned char>(byte);
            if (!closes && !skipTerminated(reader, terminator, tail)) {
                reader.stopAt(StopEndInsideMarkup, reader.nextByteOffset(), open);
                return false;
            }
            reader.passOver(start, reader.nextTextOffset() - 3);
            return true;
        }
        if (closes) break;
    }
    content.length -= 3;
    XmlNode* node = reader.newNode(type);
    node->value = reader.finishToken(content);
    open->appendChild(node);
    return true;
}

bool readDocType(MarkupReader& reader, XmlNode* open) {
    int byte = reader.nextByte();
    while (byte >= 0 && is(byte, Space)) byte = reader.nextByte();
    NameBuffer text;
    text.clear();
    while (byte != '>') {
        if (byte < 0) {
            reader.stopAt(StopEndInsideMarkup, reader.nextByteOffset(), open);
            return false;
        }
        if (!text.push(static_cast<unsigned char>(byte))) {
            reader.stopAt(StopDocTypeTooLong, reader.lastByteOffset(), open);
            return false;
        }
        byte = reader.nextByte();
    }
    XmlNode* node = reader.newNode(DocType);
    node->value = reader.finishToken(text);
    open->appendChild(node);
    return true;
}

// After "<!": the marker grows byte by byte until it is one of the three known.
// An unknown one is recorded at the byte where the reader gives it up: ">",
// whitespace, or the byte that does not fit.
bool readDeclaration(MarkupReader& reader, XmlNode* open) {
    NameBuffer marker;
    marker.clear();
    for (;;) {
        int byte = reader.nextByte();
        if (byte < 0) {
            reader.stopAt(StopEndInsideMarkup, reader.nextByteOffset(), open);
            return false;
        }
        if (byte == '>' || !marker.push(static_cast<unsigned char>(byte))) {
            reader.stopAt(StopUnknownDeclaration, reader.lastByteOffset(), open);
            return false;
        }
        const unsigned char* text = marker.data;
        if (marker.length == 2 && text[0] == '-' && text[1] == '-')
            return readTerminatedContent(reader, open, Comment, "-->");
        if (marker.length == 8 && memcmp(text, "DOCTYPE", 7) == 0 && is(text[7], Space))
            return readDocType(reader, open);
        if (marker.length == 7 && memcmp(text, "[CDATA[", 7) == 0)
            return readTerminatedContent(reader, open, CData, "]]>");
        if (is(byte, Space)) {
            reader.stopAt(StopUnknownDeclaration, reader.lastByteOffset(), open);
            return false;
        }
    }
}

// Whether the terminated name equals the token. Neither holds a zero byte (it
// ends names), so a shorter name stops the loop at its terminator.
inline bool sameName(const char* name, const unsigned char* token, uint32_t length) {
    for (uint32_t index = 0; index < length; ++index)
        if (static_cast<unsigned char>(name[index]) != token[index]) return false;
    return name[length] == 0;
}

// After "</": closes the open element; gives the new open node, or null.
XmlNode* readEndTag(MarkupReader& reader, XmlNode* open) {
    if (open->type != Element) {
        reader.stopAt(StopEndTagOutsideElement, reader.lastByteOffset(), open);  // at the "/"
        return nullptr;
    }
    // The name is compared undecoded: where it lies whole in the read buffer,
    // it is compared there.
    const unsigned char* start = reader.buffer + reader.position;
    const unsigned char* at = start;
    const unsigned char* end = reader.buffer + reader.filled;
    if (end - start > ptrdiff_t(LongestName)) end = start + LongestName + 1;  // room for the stop byte
    while (at != end && !is(*at, EndTagNameEnd)) ++at;
    int byte = 0;
    NameBuffer name;
    if (at != end) {
        name.length = uint32_t(at - start);
        reader.position = uint32_t(at - reader.buffer) + 1;
        byte = *at;
    } else {
        name.clear();
        byte = collectUntilClass(reader, name, EndTagNameEnd);
        if (byte < 0) {
            stopInToken(reader, byte, StopEndTagNameTooLong, open);
            return nullptr;
        }
        start = name.data;
    }
    // An empty name closes whatever is open.
    if (name.length != 0 && !sameName(open->name, start, name.length)) {
        reader.stopAt(StopEndTagMismatch, reader.lastByteOffset(), open);
        return nullptr;
    }
    while (byte != '>') {
        byte = reader.nextByte();
        if (byte < 0) {
            reader.stopAt(StopEndInsideMarkup, reader.nextByteOffset(), open);
            return nullptr;
        }
    }
    return open->parent;
}

bool readProcessingInstruction(MarkupReader& reader, XmlNode* open) {
    NameBuffer target;
    target.clear();
    int byte = collectUntilClass(reader, target, ElementNameEnd);
    if (byte < 0) {
        stopInToken(reader, byte, StopTargetTooLong, open);
        return false;
    }
    XmlNode* node = reader.newNode(ProcessingInstruction);
    node->name = reader.finishToken(target);
    int end = reader.parseAttributes(node, byte, open);
    if (end < 0) return false;
    if (end == '?') {
        end = reader.nextByte();
        if (end == '>') {
            open->appendChild(node);
            return true;
        }
        if (end < 0) {
            reader.stopAt(StopEndInsideMarkup, reader.nextByteOffset(), open);
            return false;
        }
    }
    reader.stopAt(StopBadInstructionEnd, reader.lastByteOffset(), open);
    return false;
}

// A start tag whose name begins with first; gives the new open node, or null.
XmlNode* readStartTag(MarkupReader& reader, XmlNode* open, int first) {
    if (first < 0) {
        reader.stopAt(StopEndInsideMarkup, reader.nextByteOffset(), open);
        return nullptr;
    }
    int byte = first;
    char* elementName = nullptr;
    if (!is(byte, ElementNameEnd)) {
        const unsigned char* start = nullptr;
        uint32_t length = 0;
        int end = takeNameInBuffer(reader, LongestElementName, ElementNameEnd, start, length);
        if (end >= 0) {
            byte = end;
            elementName = reader.storeName(start, length);
        }
    }
    if (!elementName) {
        ElementNameBuffer name;
        name.clear();
        if (!is(byte, ElementNameEnd)) {
            name.push(static_cast<unsigned char>(byte));
            byte = collectUntilClass(reader, name, ElementNameEnd);
            if (byte < 0) {
                stopInToken(reader, byte, StopElementNameTooLong, open);
                return nullptr;
            }
        }
        elementName = reader.storeName(name);
    }
    XmlNode* element = reader.newNode(Element);
    element->name = elementName;
    int end = reader.parseAttributes(element, byte, open);
    if (end < 0) return nullptr;
    if (end == '?') {
        reader.stopAt(StopBadTagEnd, reader.lastByteOffset(), open);
        return nullptr;
    }
    open->appendChild(element);
    if (end == '>') return element;
    int afterSlash = reader.nextByte();
    if (afterSlash == '>') return open;
    if (afterSlash < 0)
        reader.stopAt(StopEndInsideMarkup, reader.nextByteOffset(), open);
    else
        reader.stopAt(StopBadTagEnd, reader.lastByteOffset(), open);
    return nullptr;
}

// A text run from its first byte up to "<" or the end of the input; gives the
// byte that ended it ("<" or EndOfInput). A run too long to keep is read to
// its end and passed over without a node.
int readText(MarkupReader& reader, XmlNode* open, int first) {
    if (keepsText(open)) return reader.readKeptText(open, first);
    uint64_t start = reader.lastTextOffset();
    TextBuffer text;
    text.clear();
    text.push(static_cast<unsigned char>(first));
    int byte = collectUntilByte(reader, text, '<');
    if (byte == TokenTooLong) {
        byte = skipUntilClass(reader, TextEnd);
        reader.passOver(start, byte < 0 ? reader.nextTextOffset() : reader.lastTextOffset());
        return byte;
    }
    XmlNode* node = reader.newNode(Text);
    node->value = reader.finishToken(text);
    open->appendChild(node);
    return byte;
}

// A quoted value not whole in the read buffer, or with a reference: copied
// into a token buffer and decoded, up to the closing quote, which is
// consumed; false with the stop recorded. Apart from the common case, whose
// frame then needs no room for the buffer.
__attribute__((noinline)) bool collectQuotedValue(MarkupReader& reader, XmlNode* attribute, unsigned char quote,
                                                  XmlNode* open) {
    TextBuffer value;  // values hold names of files, up to 255 characters of any script
    value.clear();
    int end = collectUntilByte(reader, value, quote);
    if (end < 0) {
        stopInToken(reader, end, StopAttributeValueTooLong, open);
        return false;
    }
    attribute->value = reader.finishToken(value);
    return true;
}

// After "=": the quoted value of attribute. Gives the byte after the closing
// quote, or -1.
int readQuotedValue(MarkupReader& reader, XmlNode* attribute, XmlNode* open) {
    int quote = reader.nextByte();
    if (quote < 0) {
        reader.stopAt(StopEndInsideMarkup, reader.nextByteOffset(), open);
        return -1;
    }
    if (quote != '"' && quote != '\'') {
        reader.stopAt(StopMissingQuote, reader.lastByteOffset(), open);
        return -1;
    }
    const unsigned char* start = reader.buffer + reader.position;
    uint32_t length = 0;
    if (takeValueInBuffer(reader, static_cast<unsigned char>(quote), length))
        attribute->value = storeToken(*reader.document, start, length);
    else if (!collectQuotedValue(reader, attribute, static_cast<unsigned char>(quote), open))
        return -1;
    int byte = reader.nextByte();
    if (byte < 0) reader.stopAt(StopEndInsideMarkup, reader.nextByteOffset(), open);
    return byte;
}

}  // namespace

// open is the node the tag stands in, for the record of a failure.
int MarkupReader::parseAttributes(XmlNode* owner, int first, XmlNode* open) {
    int byte = first;
    for (;;) {
        byte = skipSpace(*this, byte);
        if (byte < 0) {
            stopAt(StopEndInsideMarkup, nextByteOffset(), open);
            return -1;
        }
        if (is(byte, ListEnd)) return byte;
        // Any other byte starts a name, even "=", a quote or "<".
        const unsigned char* start = nullptr;
        uint32_t length = 0;
        char* attributeName = nullptr;
        int end = takeNameInBuffer(*this, LongestName, AttributeNameEnd, start, length);
        if (end >= 0) {
            byte = end;
            attributeName = storeName(start, length);
        } else {
            NameBuffer name;
            name.clear();
            name.push(static_cast<unsigned char>(byte));
            byte = collectUntilClass(*this, name, AttributeNameEnd);
            if (byte < 0) {
                stopInToken(*this, byte, StopAttributeNameTooLong, open);
                return -1;
            }
            attributeName = storeName(name);
        }
        XmlNode* attribute = newNode(Attribute);
        attribute->name = attributeName;
        if (byte == '=') {
            byte = readQuotedValue(*this, attribute, open);
            if (byte < 0) return -1;
        }
        owner->appendChild(attribute);
    }
}

// A catalog repeats a handful of names ("file", "name", "size", "time") over
// and over. Nodes sharing one string for them spares a block and a copy per
// name, and some 6 % of the document's memory. Nothing tells two equal strings
// apart: the loaded tree is only read, and strings are freed only with the
// heap. (The names taken from the read buffer go to storeName in the header.)
char* MarkupReader::storeName(uint32_t& length, unsigned char* data) {
    length = decodeEntities(data, length);
    return storeName(data, length);
}

// A name not among the recent ones takes the slot of the one it replaces.
__attribute__((noinline)) char* MarkupReader::storeNewName(RecentName& slot, const unsigned char* data,
                                                           uint32_t length) {
    char* text = storeToken(*document, data, length);
    slot = RecentName{text, length};
    return text;
}

bool MarkupReader::parse() {
    XmlNode* open = document->root;
    int byte = nextByte();
    for (;;) {
        if (byte < 0) {
            if (open == document->root) return true;
            stopAt(StopEndInsideElement, nextByteOffset(), open);
            return false;
        }
        if (is(byte, Space)) {
            byte = skipSpace(*this, byte);
            continue;
        }
        if (byte != '<') {
            if (open->type != Element) {
                stopAt(StopTextOutsideElement, lastByteOffset(), open);
                return false;
            }
            byte = readText(*this, open, byte);
            if (byte < 0) continue;  // the input ended with an element open
        }
        // byte is "<": dispatch on the byte after it.
        int marker = nextByte();
        if (marker == '!') {
            if (!readDeclaration(*this, open)) return false;
        } else if (marker == '?') {
            if (!readProcessingInstruction(*this, open)) return false;
        } else if (marker == '/') {
            open = readEndTag(*this, open);
            if (!open) return false;
        } else {
            open = readStartTag(*this, open, marker);
            if (!open) return false;
        }
        byte = nextByte();
    }
}
