// The markup reader over arbitrary bytes. Besides the sanitizers' reports, each
// input must give:
// - a sound tree (tests/xml/tree_check: parent links, the firstChild/next
//   chain and prev ring, known node types only), also after a failed load;
// - the same result and the same tree whether the bytes come in one read, as
//   from a file, or in small uneven pieces, as from a pipe;
// - the result of the grammar oracle beside this file (every element closed,
//   every construct complete) and, when complete, its node counts by type;
// - where tests/xml has its reference reader, its result and whole tree too
//   (checkLoad). Two readings written apart from each other and from the
//   reader tell which of three is wrong when they disagree;
// - every heap destroyed with its document.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <string>

#include "grammar_oracle.h"
#ifdef HAVE_REFERENCE_READER
#include "../tests/xml/reference_reader.h"
#endif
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
    std::string tree;
    GrammarCounts counts;
};

void countNodes(const XmlNode* root, GrammarCounts& counts) {
    memset(&counts, 0, sizeof counts);
    const XmlNode* node = root;
    for (;;) {
        if (node->firstChild) {
            node = node->firstChild;
        } else {
            while (node != root && !node->next) node = node->parent;
            if (node == root) return;
            node = node->next;
        }
        // checkTree has already refused any type outside the enumeration.
        ++counts.of[node->type];
    }
}

// The reference reader's comparison is made once, on the whole read; the
// piecewise one is held to the whole one.
Outcome load(const uint8_t* data, size_t size, const size_t* pieces, size_t pieceCount) {
    std::string bytes(reinterpret_cast<const char*>(data), size);
    HANDLE input = standInMemoryHandle(data, size, pieces, pieceCount);
    Outcome outcome;
    {
        XmlDocument document(input);
        outcome.result = document.load();
        std::string problem;
        if (!checkTree(document, problem)) fail("tree: " + problem);
#ifdef HAVE_REFERENCE_READER
        if (pieceCount == 0 && !checkLoad(document, outcome.result, bytes, problem))
            fail("against the reference reader: " + problem);
#else
        (void)bytes;
#endif
        if (document.buffer) fail("read buffer still held after load");
        outcome.tree = treeText(document.root);
        countNodes(document.root, outcome.counts);
    }
    CloseHandle(input);
    if (standInLiveHeaps() != 0) fail("a document heap outlived its document");
    return outcome;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Outcome whole = load(data, size, nullptr, 0);
    Outcome piecewise = load(data, size, pipePieces, sizeof pipePieces / sizeof pipePieces[0]);
    if (whole.result != piecewise.result) fail("result depends on how the input is read");
    if (whole.tree != piecewise.tree) fail("tree depends on how the input is read:\n" + whole.tree + "\n" + piecewise.tree);

    GrammarCounts expected;
    bool complete = grammarRead(data, size, expected);
    if (whole.result != complete)
        fail(std::string("load gave ") + (whole.result ? "true" : "false") + ", the grammar oracle " +
             (complete ? "true" : "false") + "; tree " + whole.tree);
    if (complete && memcmp(&expected, &whole.counts, sizeof expected) != 0) {
        std::string counts;
        for (int type = 0; type < GrammarTypes; ++type)
            counts += " " + std::to_string(type) + ":" + std::to_string(whole.counts.of[type]) + "/" +
                      std::to_string(expected.of[type]);
        fail("node counts (type:tree/oracle)" + counts);
    }
    return 0;
}
