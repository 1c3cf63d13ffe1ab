// readSize over arbitrary attribute text: no sanitizer report (the float to
// integer conversion included), the text left as it was, the caller's value
// left alone when no size is read, and the same answer every time.
#include <stdio.h>
#include <string>

#include "attribute_text.h"
#include "catalog/entry_records.h"

static const uint64_t Poison = 0xA5A5A5A5A5A5A5A5ull;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    AttributeText attribute(data, size);
    std::string before = attribute.text;
    uint64_t first = Poison, second = Poison;
    bool read = readSize(attribute.text, &first);
    bool again = readSize(attribute.text, &second);
    if (before != attribute.text) {
        fprintf(stderr, "readSize changed its text\n");
        abort();
    }
    if (read != again || first != second) {
        fprintf(stderr, "readSize is not repeatable\n");
        abort();
    }
    if (!read && first != Poison) {
        fprintf(stderr, "readSize wrote a size it did not read\n");
        abort();
    }
    return 0;
}
