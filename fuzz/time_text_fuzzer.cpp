// readTime over arbitrary attribute text: no sanitizer report, the caller's
// value left alone when no time is read, and a time that is read lies in the
// platform's range of file times.
#include <stdio.h>

#include "attribute_text.h"
#include "catalog/entry_records.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    AttributeText attribute(data, size);
    FILETIME utc = {0xA5A5A5A5, 0xA5A5A5A5};
    bool read = readTime(attribute.text, &utc);
    if (!read && (utc.dwLowDateTime != 0xA5A5A5A5 || utc.dwHighDateTime != 0xA5A5A5A5)) {
        fprintf(stderr, "readTime wrote a time it did not read\n");
        abort();
    }
    if (read && utc.dwHighDateTime >= 0x80000000) {
        fprintf(stderr, "readTime gave a file time beyond the platform's range\n");
        abort();
    }
    return 0;
}
