#include "reference_reader.h"

#include <ctype.h>
#include <string.h>
#include <vector>

#include "tree_check.h"
#include "tree_text.h"
#include "xml/declared_encoding.h"
#include "xml/xml_document.h"

namespace {

// Names and values are views of the input, or of a decoded copy where they
// hold a reference: most hold none, and the model then copies no text.
struct ModelNode {
    int type;
    std::string_view name, value;
    bool hasName, hasValue;
    int parent = -1, first = -1, last = -1, next = -1;
};

bool blank(unsigned char byte) { return byte <= 0x20; }

// Whether text holds word at `at`. Byte by byte, as every comparison here:
// a fuzz target hands every memcmp and strcmp call (and std::string's
// comparisons, which make them) to libFuzzer, which would cost more than the
// comparison. memchr and strlen reach no hook.
bool holdsAt(std::string_view text, size_t at, const char* word) {
    for (; *word; ++word, ++at)
        if (at >= text.size() || text[at] != *word) return false;
    return true;
}

// Whether text is word, whole.
bool isWord(std::string_view text, const char* word) { return text.size() == strlen(word) && holdsAt(text, 0, word); }

bool sameView(std::string_view left, std::string_view right) {
    if (left.size() != right.size()) return false;
    for (size_t at = 0; at < left.size(); ++at)
        if (left[at] != right[at]) return false;
    return true;
}

// Entity references by prefix: "&gt;" and so on, left to right, one pass;
// appended to text. The runs between ampersands go in whole.
void appendDecoded(std::string_view raw, std::string& text) {
    static const char* const names[] = {"&gt;", "&lt;", "&amp;", "&quot;"};
    static const char characters[] = {'>', '<', '&', '"'};
    for (size_t at = 0; at < raw.size();) {
        const void* ampersand = memchr(raw.data() + at, '&', raw.size() - at);
        size_t runEnd = ampersand ? static_cast<const char*>(ampersand) - raw.data() : raw.size();
        text.append(raw.data() + at, runEnd - at);
        at = runEnd;
        if (at == raw.size()) break;
        int entity = 0;
        while (entity < 4 && !holdsAt(raw, at, names[entity])) ++entity;
        if (entity < 4) {
            text += characters[entity];
            at += strlen(names[entity]);
        } else {
            text += raw[at++];
        }
    }
}

// What a model is built in: emptied for each input, its room kept, for a
// harness that reads many inputs.
struct ModelStorage {
    std::vector<ModelNode> nodes;
    // The decoded texts, one after another. Texts come from parts of the
    // input that do not overlap, and decoding only shortens them, so room
    // for the input's length is never outgrown and the views stay valid.
    std::string decodedTexts;
    // The same for the upper-case hex of thumbnails and contents, each as
    // long as its decoded text at most.
    std::string hexTexts;
};

struct Model {
    std::string_view s;
    size_t n;
    size_t i = 0;
    std::vector<ModelNode>& nodes;
    std::string& decodedTexts;
    std::string& hexTexts;

    Model(std::string_view input, ModelStorage& storage)
        : s(input), n(input.size()), nodes(storage.nodes), decodedTexts(storage.decodedTexts),
          hexTexts(storage.hexTexts) {
        nodes.clear();
        decodedTexts.clear();
        decodedTexts.reserve(n);
        hexTexts.clear();
        hexTexts.reserve(n);
        add(Document);
    }

    std::string_view textOf(std::string_view raw) {
        if (raw.empty() || !memchr(raw.data(), '&', raw.size())) return raw;
        size_t start = decodedTexts.size();
        appendDecoded(raw, decodedTexts);
        return std::string_view(decodedTexts).substr(start);
    }

    int add(int type) {
        ModelNode node;
        node.type = type;
        node.hasName = node.hasValue = false;
        nodes.push_back(node);
        return int(nodes.size()) - 1;
    }
    int add(int type, const char* field, std::string_view raw) {
        int node = add(type);
        if (field[0] == 'n') nodes[node].hasName = true, nodes[node].name = textOf(raw);
        else nodes[node].hasValue = true, nodes[node].value = textOf(raw);
        return node;
    }
    void append(int parent, int child) {
        nodes[child].parent = parent;
        if (nodes[parent].first < 0) nodes[parent].first = child;
        else nodes[nodes[parent].last].next = child;
        nodes[parent].last = child;
    }
    // Each place where word's first byte is, found by memchr, is tried.
    size_t find(const char* word, size_t from) const {
        while (from < n) {
            const void* first = memchr(s.data() + from, word[0], n - from);
            if (!first) break;
            from = static_cast<const char*>(first) - s.data();
            if (holdsAt(s, from, word)) return from;
            ++from;
        }
        return std::string_view::npos;
    }
    // The end of a run of bytes none of which is in stops or blank.
    size_t scanName(size_t from, const char* stops) const {
        for (; from < n && !blank(s[from]); ++from)
            for (const char* stop = stops; *stop; ++stop)
                if (s[from] == *stop) return from;
        return from;
    }

    // The stop, by the reader's rules: the offset of the byte that broke the
    // grammar or did not fit, or n when the input ended.
    LoadStop stop = StopNone;
    size_t stopOffset = 0;
    int stopNode = -1;

    bool fail(LoadStop reason, size_t offset, int open) {
        stop = reason;
        stopOffset = offset;
        stopNode = open;
        return false;
    }
    // Whether the token s[from, end) fits in limit bytes and was ended by a
    // byte (end < n) rather than by the end of the input.
    bool fits(size_t from, size_t end, size_t limit, LoadStop tooLong, int open) {
        if (end - from > limit) return fail(tooLong, from + limit, open);
        if (end >= n) return fail(StopEndInsideMarkup, n, open);
        return true;
    }

    // i at the quote after "="; leaves i after the closing quote.
    bool value(int attribute, int open) {
        if (i >= n) return fail(StopEndInsideMarkup, n, open);
        if (s[i] != '"' && s[i] != '\'') return fail(StopMissingQuote, i, open);
        size_t close = s.find(s[i], i + 1);
        if (!fits(i + 1, close == std::string_view::npos ? n : close, 4000, StopAttributeValueTooLong, open))
            return false;
        nodes[attribute].hasValue = true;
        nodes[attribute].value = textOf(s.substr(i + 1, close - i - 1));
        i = close + 1;
        return i < n || fail(StopEndInsideMarkup, n, open);
    }

    // i at the byte after the name; leaves i after the byte that ends the list.
    int attributes(int owner, int open) {
        for (;;) {
            while (i < n && blank(s[i])) ++i;
            if (i >= n) return fail(StopEndInsideMarkup, n, open), -1;
            char c = s[i];
            if (c == '/' || c == '>' || c == '?') return ++i, c;
            size_t end = scanName(i + 1, "=>?");
            if (!fits(i, end, 256, StopAttributeNameTooLong, open)) return -1;
            int attribute = add(Attribute, "name", s.substr(i, end - i));
            i = end;
            if (s[i] == '=') {
                ++i;
                if (!value(attribute, open)) return -1;
            }
            append(owner, attribute);
        }
    }

    // Texts longer than the reader keeps are passed over without a node.
    uint64_t skippedTexts = 0, skippedTextBytes = 0;
    void passOver(size_t length) {
        ++skippedTexts;
        skippedTextBytes += length;
    }

    // Thumbnails, file contents and archive lists keep their whole text; the
    // first two as the bytes their hex stands for, upper-case hex here as the
    // tree printer shows them.
    uint64_t badHexTexts = 0;
    bool keeps(int open) const {
        const ModelNode& m = nodes[open];
        return m.type == Element && (isWord(m.name, "thumb") || isWord(m.name, "content") ||
                                     isWord(m.name, "archivecontent"));
    }
    void keep(int open, int type, std::string_view text) {
        if (isWord(nodes[open].name, "archivecontent")) {
            int node = add(type);
            nodes[node].hasValue = true;
            nodes[node].value = text;
            append(open, node);
            return;
        }
        static const char digits[] = "0123456789ABCDEF";
        if (text.size() % 2) return (void)++badHexTexts;
        size_t start = hexTexts.size();
        for (char c : text) {
            const char* digit = strchr(digits, toupper(static_cast<unsigned char>(c)));
            if (!c || !digit) {
                hexTexts.resize(start);
                return (void)++badHexTexts;
            }
            hexTexts += *digit;
        }
        int node = add(StoredBytes);
        nodes[node].hasValue = true;
        nodes[node].value = std::string_view(hexTexts).substr(start);
        append(open, node);
    }

    // Content of up to 3,997 bytes is kept, longer content passed over.
    bool terminated(int open, int type, const char* terminator) {
        size_t found = find(terminator, i);
        if (found == std::string_view::npos) return fail(StopEndInsideMarkup, n, open);
        if (type == CData && keeps(open)) keep(open, type, s.substr(i, found - i));
        else if (found - i > 3997) passOver(found - i);
        else append(open, add(type, "value", s.substr(i, found - i)));
        i = found + 3;
        return true;
    }

    bool docType(int open) {
        while (i < n && blank(s[i])) ++i;
        size_t end = s.find('>', i);
        if (!fits(i, end == std::string_view::npos ? n : end, 256, StopDocTypeTooLong, open)) return false;
        append(open, add(DocType, "value", s.substr(i, end - i)));
        i = end + 1;
        return true;
    }

    bool declaration(int open) {
        size_t markerStart = i;
        for (;;) {
            if (i >= n) return fail(StopEndInsideMarkup, n, open);
            if (s[i] == '>') return fail(StopUnknownDeclaration, i, open);
            char c = s[i++];
            std::string_view marker = s.substr(markerStart, i - markerStart);
            if (marker.size() > 256) return fail(StopUnknownDeclaration, i - 1, open);
            if (marker.size() == 2 && holdsAt(marker, 0, "--")) return terminated(open, Comment, "-->");
            if (marker.size() == 7 && holdsAt(marker, 0, "[CDATA[")) return terminated(open, CData, "]]>");
            if (marker.size() == 8 && holdsAt(marker, 0, "DOCTYPE") && blank(marker[7]))
                return docType(open);
            if (blank(c)) return fail(StopUnknownDeclaration, i - 1, open);
        }
    }

    // i after "</".
    bool endTag(int& open) {
        if (nodes[open].type != Element) return fail(StopEndTagOutsideElement, i - 1, open);
        size_t end = scanName(i, ">");
        if (!fits(i, end, 256, StopEndTagNameTooLong, open)) return false;
        std::string_view name = s.substr(i, end - i);
        if (!name.empty() && !sameView(name, nodes[open].name)) return fail(StopEndTagMismatch, end, open);
        size_t close = s.find('>', end);
        if (close == std::string_view::npos) return fail(StopEndInsideMarkup, n, open);
        i = close + 1;
        open = nodes[open].parent;
        return true;
    }

    // i after "<?".
    bool instruction(int open) {
        size_t end = scanName(i, ">/?");
        if (!fits(i, end, 256, StopTargetTooLong, open)) return false;
        int instruction = add(ProcessingInstruction, "name", s.substr(i, end - i));
        i = end;
        int last = attributes(instruction, open);
        if (last < 0) return false;
        if (last != '?') return fail(StopBadInstructionEnd, i - 1, open);
        if (i >= n) return fail(StopEndInsideMarkup, n, open);
        if (s[i] != '>') return fail(StopBadInstructionEnd, i, open);
        ++i;
        append(open, instruction);
        return true;
    }

    // i after "<", at the name.
    bool startTag(int& open) {
        size_t end = scanName(i, ">/?");
        if (!fits(i, end, 16, StopElementNameTooLong, open)) return false;
        int element = add(Element, "name", s.substr(i, end - i));
        i = end;
        int last = attributes(element, open);
        if (last < 0) return false;
        if (last == '?') return fail(StopBadTagEnd, i - 1, open);
        append(open, element);
        if (last == '>') {
            open = element;
            return true;
        }
        if (i >= n) return fail(StopEndInsideMarkup, n, open);
        if (s[i] != '>') return fail(StopBadTagEnd, i, open);
        ++i;
        return true;
    }

    bool run() {
        int open = 0;
        for (;;) {
            while (i < n && blank(s[i])) ++i;
            if (i >= n) return open == 0 || fail(StopEndInsideElement, n, open);
            if (s[i] != '<') {
                if (nodes[open].type != Element) return fail(StopTextOutsideElement, i, open);
                size_t end = s.find('<', i);
                if (end == std::string_view::npos) end = n;
                if (keeps(open)) keep(open, Text, textOf(s.substr(i, end - i)));
                else if (end - i > 4000) passOver(end - i);
                else append(open, add(Text, "value", s.substr(i, end - i)));
                i = end;
                if (i >= n) return fail(StopEndInsideElement, n, open);
            }
            if (++i >= n) return fail(StopEndInsideMarkup, n, open);
            char d = s[i];
            if (d == '!' || d == '/' || d == '?') ++i;
            bool read = d == '!'   ? declaration(open)
                        : d == '/' ? endTag(open)
                        : d == '?' ? instruction(open)
                                   : startTag(open);
            if (!read) return false;
        }
    }

    // The place of node in document order, as placeInTree counts it.
    long place(int wanted) const {
        if (wanted < 0) return -1;
        long counted = 0;
        int node = 0;
        for (;;) {
            if (node == wanted) return counted;
            ++counted;
            if (nodes[node].first >= 0) {
                node = nodes[node].first;
                continue;
            }
            while (node != 0 && nodes[node].next < 0) node = nodes[node].parent;
            if (node == 0) return -2;
            node = nodes[node].next;
        }
    }

    // Strings print as C strings do: up to the first zero byte.
    static std::string cString(std::string_view text) { return std::string(text.substr(0, text.find('\0'))); }

    std::string text() const {
        static const char letters[] = "DEATCB?PM?Y";
        std::string out;
        int node = nodes[0].first;
        while (node >= 0) {
            const ModelNode& m = nodes[node];
            out += letters[m.type];
            out += '(';
            if (m.hasName) out += escapedBytes(cString(m.name));
            if (m.type == Attribute && m.hasValue) out += '=';
            if (m.hasValue) out += escapedBytes(cString(m.value));
            out += ')';
            if (m.first >= 0) {
                out += '[';
                node = m.first;
                continue;
            }
            while (node != 0 && nodes[node].next < 0) {
                node = nodes[node].parent;
                if (node != 0) out += ']';
            }
            if (node == 0) break;
            out += ',';
            node = nodes[node].next;
        }
        return out;
    }
};

// Whether a stored node's bytes are those the model's hex stands for, as
// the tree printer shows them.
bool sameStoredBytes(std::string_view hex, const XmlNode* node) {
    static const char digits[] = "0123456789ABCDEF";
    StoredRun run = storedBytesOf(node);
    if (hex.size() != 2 * size_t(run.length)) return false;
    for (uint32_t at = 0; at < run.length; ++at)
        if (hex[2 * at] != digits[run.bytes[at] >> 4] || hex[2 * at + 1] != digits[run.bytes[at] & 15]) return false;
    return true;
}

// Whether one node of the model and one of the tree print the same.
bool sameNode(const ModelNode& model, const XmlNode* node) {
    if (model.type == StoredBytes || node->type == StoredBytes)
        return model.type == node->type && sameStoredBytes(model.value, node);
    auto same = [](bool has, std::string_view text, const char* string) {
        if (!has || !string) return has == (string != nullptr);
        size_t at = 0;
        while (at < text.size() && text[at] && text[at] == string[at]) ++at;  // a C string ends at its zero
        return (at == text.size() || !text[at]) && !string[at];
    };
    return model.type == node->type && same(model.hasName, model.name, node->name) &&
           same(model.hasValue, model.value, node->value);
}

// The places in document order, as placeInTree and Model::place count them,
// of a node of the tree and one of the model, found on sameTree's walk.
struct WantedPlaces {
    const XmlNode* node;
    int modelNode;
    long nodePlace = 0, modelPlace = 0;

    WantedPlaces(const XmlNode* wantedNode, int wantedModelNode)
        : node(wantedNode), modelNode(wantedModelNode), nodePlace(node ? -2 : -1),
          modelPlace(modelNode < 0 ? -1 : -2) {}
    void visit(const XmlNode* visited, int visitedModelNode, long counted) {
        if (visited == node) nodePlace = counted;
        if (visitedModelNode == modelNode) modelPlace = counted;
    }
};

// Whether the model's tree and the document's are the same node for node,
// as their texts would be; walked side by side, without making the texts.
// When they are, the walk has been through both whole, and `places` holds
// the places it looked for.
bool sameTree(const Model& model, const XmlNode* root, WantedPlaces& places) {
    int at = 0;
    const XmlNode* node = root;
    for (long counted = 0;; ++counted) {
        places.visit(node, at, counted);
        const ModelNode& current = model.nodes[at];
        if (at != 0 && !sameNode(current, node)) return false;
        if (current.first >= 0 || node->firstChild) {
            if (current.first < 0 || !node->firstChild) return false;
            at = current.first;
            node = node->firstChild;
            continue;
        }
        while (at != 0 && model.nodes[at].next < 0) {
            if (node == root || node->next) return false;
            at = model.nodes[at].parent;
            node = node->parent;
        }
        if (at == 0) return node == root;
        if (node == root || !node->next) return false;
        at = model.nodes[at].next;
        node = node->next;
    }
}

// The table of each encoding met, built once: building one asks the system
// for 128 bytes, and a fuzz target meets the same few encodings again and
// again. Null when the system has none.
const ByteToUtf8Table* tableFor(const SingleByteEncoding& encoding) {
    struct Built {
        const SingleByteEncoding* of;
        ByteToUtf8Table table;
    };
    static thread_local std::vector<Built> built;
    for (const Built& one : built)
        if (one.of == &encoding) return &one.table;
    Built made;
    made.of = &encoding;
    if (!buildByteTable(encoding, made.table)) return nullptr;
    built.push_back(made);
    return &built.back().table;
}

}  // namespace

// One pass: the room is made for the longest the text can become, three
// bytes for each converted one.
void SeenText::read(const char* input, size_t size) {
    bytes = input;
    length = size;
    isConverted = false;
    const unsigned char* raw = reinterpret_cast<const unsigned char*>(input);
    uint32_t looked = size < DeclarationLimit ? uint32_t(size) : DeclarationLimit;
    DeclarationScan scan = scanDeclaration(raw, looked);
    const SingleByteEncoding* encoding = scan.encoding[0] ? findSingleByteEncoding(scan.encoding) : nullptr;
    if (!encoding) return;
    const ByteToUtf8Table* table = tableFor(*encoding);
    if (!table) return;
    size_t longest = scan.end + 3 * (size - scan.end);
    if (converted.size() < longest) converted.resize(longest);
    if (inputOffset.size() < longest + 1) inputOffset.resize(longest + 1);
    size_t written = 0;
    for (size_t at = 0; at < size; ++at) {
        unsigned char byte = raw[at];
        uint32_t count = at < scan.end ? 1 : table->length[byte];
        uint32_t packed = at < scan.end ? byte : table->bytes[byte];
        for (uint32_t part = 0; part < count; ++part, packed >>= 8, ++written) {
            converted[written] = char(packed & 0xFF);
            inputOffset[written] = at;
        }
    }
    inputOffset[written] = size;
    bytes = converted.data();
    length = written;
    isConverted = true;
}

ReferenceResult referenceRead(const std::string& input) {
    SeenText seen(input.data(), input.size());
    ModelStorage storage;
    Model model(seen.text(), storage);
    bool result = model.run() && !input.empty();
    if (input.empty()) model.fail(StopEmptyInput, 0, -1);
    return {result,
            model.text(),
            model.stop,
            seen.inInput(model.stopOffset),
            model.place(model.stopNode),
            model.skippedTexts,
            model.skippedTextBytes,
            model.badHexTexts};
}

long placeInTree(const XmlDocument& document, const XmlNode* wanted) {
    if (!wanted) return -1;
    const XmlNode* root = document.root;
    long counted = 0;
    const XmlNode* node = root;
    for (;;) {
        if (node == wanted) return counted;
        ++counted;
        if (node->firstChild) {
            node = node->firstChild;
            continue;
        }
        while (node != root && !node->next) node = node->parent;
        if (node == root) return -2;
        node = node->next;
    }
}

bool checkLoad(const XmlDocument& document, bool result, const std::string& input, std::string& problem) {
    return checkLoad(document, result, SeenText(input.data(), input.size()), problem);
}

bool checkLoad(const XmlDocument& document, bool result, const SeenText& seen, std::string& problem) {
    return checkTree(document, problem) && matchesReference(document, result, seen, problem);
}

// The texts of the trees are made only when they differ.
bool matchesReference(const XmlDocument& document, bool result, const SeenText& seen, std::string& problem) {
    static thread_local ModelStorage storage;  // its room serves the next check
    Model model(seen.text(), storage);
    bool expectedResult = model.run() && seen.size() != 0;
    if (seen.size() == 0) model.fail(StopEmptyInput, 0, -1);
    if (expectedResult != result) {
        problem = std::string("load gave ") + (result ? "true" : "false") + ", the reference " +
                  (expectedResult ? "true" : "false");
        return false;
    }
    WantedPlaces places(document.stopNode, model.stopNode);
    if (!sameTree(model, document.root, places)) {
        problem = "tree " + treeText(document.root) + "\n  reference " + model.text();
        return false;
    }
    uint64_t expectedOffset = seen.inInput(model.stopOffset);
    long expectedNode = places.modelPlace;
    long place = places.nodePlace;
    if (document.stop != model.stop || document.stopOffset != expectedOffset || place != expectedNode) {
        problem = "stop " + std::to_string(document.stop) + " at " + std::to_string(document.stopOffset) +
                  " node " + std::to_string(place) + ", the reference " + std::to_string(model.stop) + " at " +
                  std::to_string(expectedOffset) + " node " + std::to_string(expectedNode);
        return false;
    }
    if (document.skippedTexts != model.skippedTexts || document.skippedTextBytes != model.skippedTextBytes) {
        problem = "passed over " + std::to_string(document.skippedTexts) + " texts of " +
                  std::to_string(document.skippedTextBytes) + " bytes, the reference " +
                  std::to_string(model.skippedTexts) + " of " + std::to_string(model.skippedTextBytes);
        return false;
    }
    if (document.badHexTexts != model.badHexTexts) {
        problem = "bad hex in " + std::to_string(document.badHexTexts) + " texts, the reference " +
                  std::to_string(model.badHexTexts);
        return false;
    }
    return true;
}
