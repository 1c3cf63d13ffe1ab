// A second reading of the catalog markup, written straight from its grammar
// over the whole input in memory: it decides whether an input is complete and
// counts the nodes a complete input yields, by type. The reader's fuzz target
// holds the reader's result and tree against it.
#pragma once

#include <stddef.h>
#include <stdint.h>

enum : int { GrammarTypes = 11 };  // indexed by NodeType

struct GrammarCounts {
    size_t of[GrammarTypes];
};

// True when the input is complete: every construct well formed and every
// element closed. counts holds the node counts; meaningful only when true.
bool grammarRead(const uint8_t* data, size_t size, GrammarCounts& counts);
