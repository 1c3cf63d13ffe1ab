// The markup reader over arbitrary bytes. Besides the sanitizers' reports, each
// input must give:
// - a sound tree (tests/xml/tree_check: parent links, the firstChild/next
//   chain and prev ring, known node types only), also after a failed load;
// - the same result and the same tree whether the bytes come in one read, as
//   from a file, or in small uneven pieces, as from a pipe;
// - the result of the grammar oracle beside this file (every element closed,
//   every construct complete) and, when complete, its node counts by type;
// - where tests/xml has its reference reader, its result and whole tree too
//   (matchesReference). Two readings written apart from each other and from the
//   reader tell which of three is wrong when they disagree;
// - the record of the stop: StopNone exactly when load gives true, an open
//   node exactly when something was read and load failed, and that node in
//   the tree; the offset at the input's length when the input ended, inside
//   it otherwise; the same record from one read and from small ones (their
//   chunk edges differ);
// - nothing left behind by a load: LeakSanitizer, which libFuzzer runs after
//   any input whose allocations outlive it, reports what a load keeps. The two
//   documents live for the whole run and are reset over every input, which
//   empties their heaps (tools/posix/native/document_heap_tests shows that).
// The bytes reach the reader from memory (tools/posix/native/piece_input), each
// read exactly the next piece, so that a finding replays with the same reads.
#include <iconv.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <string>

#include "grammar_oracle.h"
#include "piece_input.h"
#include "../tests/xml/reference_reader.h"
#include "tree_check.h"
#include "tree_text.h"
#include "xml/xml_document.h"

namespace {

// Single bytes, odd sizes and one larger than the reader's buffer.
const size_t pipePieces[] = {1, 2, 3, 1, 7, 64, 5, 4093, 1, 11, 70001, 2};

[[noreturn]] void fail(const std::string& what) {
    fprintf(stderr, "reader invariant broken: %s\n", what.c_str());
    abort();
}

struct Outcome {
    bool result;
    GrammarCounts counts;
    LoadStop stop;
    uint64_t stopOffset;
    long stopPlace;  // of the stop node in document order: 0 the root, -1 none, -2 not in the tree
    uint64_t skippedTexts, skippedTextBytes;
};

// Whether two trees are the same node for node: types, names and values in
// the same shape, as their treeText would be. Walked side by side without
// recursion, and without making the texts, which only a failure needs.
bool sameNode(const XmlNode* left, const XmlNode* right) {
    auto sameString = [](const char* one, const char* other) {
        return one && other ? sameText(one, other) : one == other;
    };
    return left->type == right->type && sameString(left->name, right->name) && sameString(left->value, right->value);
}

bool sameTree(const XmlNode* leftRoot, const XmlNode* rightRoot) {
    const XmlNode* left = leftRoot;
    const XmlNode* right = rightRoot;
    for (;;) {
        if (!sameNode(left, right)) return false;
        if (left->firstChild || right->firstChild) {
            if (!left->firstChild || !right->firstChild) return false;
            left = left->firstChild;
            right = right->firstChild;
            continue;
        }
        // Both climb alike, so right is at its root when left is at its own.
        while (left != leftRoot && !left->next) {
            if (right->next) return false;
            left = left->parent;
            right = right->parent;
        }
        if (left == leftRoot) return true;
        if (!right->next) return false;
        left = left->next;
        right = right->next;
    }
}

// A document for each way of reading, reset over every input: a heap keeps
// its memory from one load to the next, where a fresh heap per load would
// cost more than the load itself, and both trees stay for their comparison.
// Created before the first input, so that LeakSanitizer sees them as
// reachable and anything a load leaves behind as lost.
XmlDocument* wholeRead;
XmlDocument* piecewiseRead;
// The text the judges read, made over every input in the room of the last.
SeenText* seenText;

// The reference reader's comparison is made once, on the whole read; the
// piecewise one is held to the whole one.
Outcome load(XmlDocument& document, const uint8_t* data, size_t size, const size_t* pieces, size_t pieceCount,
             const SeenText* seen) {
    PieceInput input;
    input.open(data, size, pieces, pieceCount);
    document.reset(input.handle());
    Outcome outcome;
    outcome.result = document.load();
    std::string problem;
    // The walk that checks the tree counts its nodes and finds the stop's.
    TreeCensus census;
    census.wanted = document.stopNode;
    if (!checkTree(document, problem, census)) fail("tree: " + problem);
    if (seen && !matchesReference(document, outcome.result, *seen, problem))
        fail("against the reference reader: " + problem);
    outcome.stop = document.stop;
    outcome.stopOffset = document.stopOffset;
    outcome.skippedTexts = document.skippedTexts;
    outcome.skippedTextBytes = document.skippedTextBytes;
    static_assert(int(TreeCensus::Types) == int(GrammarTypes), "the census counts the oracle's types");
    for (int type = 0; type < GrammarTypes; ++type) outcome.counts.of[type] = census.ofType[type];
    outcome.stopPlace = census.wantedPlace;
    return outcome;
}

// In a loop: memcmp would reach libFuzzer's comparison hook on every input.
bool sameCounts(const GrammarCounts& one, const GrammarCounts& other) {
    for (int type = 0; type < GrammarTypes; ++type)
        if (one.of[type] != other.of[type]) return false;
    return true;
}

std::string describeStop(const Outcome& outcome) {
    return "reason " + std::to_string(outcome.stop) + " at " + std::to_string(outcome.stopOffset) + " node " +
           std::to_string(outcome.stopPlace);
}

// The messages are made only on a failure: every input passes here.
void checkStop(const Outcome& outcome, size_t size) {
    if ((outcome.stop == StopNone) != outcome.result)
        fail("load's result and its stop disagree: " + describeStop(outcome));
    if (outcome.stop < StopNone || outcome.stop > StopEndInsideElement) fail("no such reason: " + describeStop(outcome));
    bool nothingRead = outcome.stop == StopNone || outcome.stop == StopNoMemory || outcome.stop == StopEmptyInput;
    if (nothingRead != (outcome.stopPlace == -1)) fail("stop node present or missing: " + describeStop(outcome));
    if (outcome.stopPlace == -2) fail("stop node outside the tree: " + describeStop(outcome));
    bool atEnd = outcome.stop == StopEmptyInput || outcome.stop == StopEndInsideMarkup ||
                 outcome.stop == StopEndInsideElement;
    bool offsetRight = outcome.stop == StopNone ? outcome.stopOffset == 0
                       : atEnd                  ? outcome.stopOffset == size
                                                : outcome.stopOffset < size;
    if (!offsetRight) fail("offset out of place for " + std::to_string(size) + " bytes: " + describeStop(outcome));
}

// The POSIX platform builds a byte table through iconv, whose conversion
// modules glibc loads on the first converter of an encoding and unloads soon
// after the last one is closed. A converter of each encoding kept open for
// the whole run keeps them loaded: otherwise every input that names another
// encoding than the one before loads a shared library again (measured: a
// tenth of the target's time). The converters are those the platform opens
// (to UTF-32LE), held where LeakSanitizer sees them.
iconv_t keptConverters[64];

void keepConversionModulesLoaded() {
    uint32_t count = 0;
    const SingleByteEncoding* encodings = singleByteEncodings(count);
    const uint32_t room = sizeof keptConverters / sizeof keptConverters[0];
    for (uint32_t index = 0; index < count && index < room; ++index)
        keptConverters[index] = iconv_open("UTF-32LE", encodings[index].name);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    keepConversionModulesLoaded();
    wholeRead = new XmlDocument(nullptr);
    piecewiseRead = new XmlDocument(nullptr);
    seenText = new SeenText;
    if (!wholeRead || !piecewiseRead || !seenText) fail("no memory for the documents");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The judges read the text as the reader sees it: converted to UTF-8
    // where the declaration names a single-byte encoding, as the limits count.
    SeenText& seen = *seenText;
    seen.read(reinterpret_cast<const char*>(data), size);
    Outcome whole = load(*wholeRead, data, size, nullptr, 0, &seen);
    Outcome piecewise =
        load(*piecewiseRead, data, size, pipePieces, sizeof pipePieces / sizeof pipePieces[0], nullptr);
    if (whole.result != piecewise.result) fail("result depends on how the input is read");
    if (!sameTree(wholeRead->root, piecewiseRead->root))
        fail("tree depends on how the input is read:\n" + treeText(wholeRead->root) + "\n" +
             treeText(piecewiseRead->root));

    if (whole.skippedTexts != piecewise.skippedTexts || whole.skippedTextBytes != piecewise.skippedTextBytes)
        fail("the long texts passed over depend on how the input is read");

    checkStop(whole, size);
    if (whole.stop != piecewise.stop || whole.stopOffset != piecewise.stopOffset ||
        whole.stopPlace != piecewise.stopPlace)
        fail("the record of the stop depends on how the input is read: " + describeStop(whole) + " and " +
             describeStop(piecewise));

    GrammarCounts expected;
    bool complete = grammarRead(reinterpret_cast<const uint8_t*>(seen.text().data()), seen.size(), expected);
    if (whole.result != complete)
        fail(std::string("load gave ") + (whole.result ? "true" : "false") + ", the grammar oracle " +
             (complete ? "true" : "false") + "; tree " + treeText(wholeRead->root));
    if (complete && !sameCounts(expected, whole.counts)) {
        std::string counts;
        for (int type = 0; type < GrammarTypes; ++type)
            counts += " " + std::to_string(type) + ":" + std::to_string(whole.counts.of[type]) + "/" +
                      std::to_string(expected.of[type]);
        fail("node counts (type:tree/oracle)" + counts);
    }
    return 0;
}
