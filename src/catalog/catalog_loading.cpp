// Loading a catalog on first use, through a decompressor for gzip and bzip2
// files, and releasing the loaded documents when the library is unloaded.
#include "catalog/catalog_loading.h"

#include <stdlib.h>
#include <utility>

#include "catalog/catalog_table.h"
#include "catalog/owned_handle.h"
#include "xml/xml_document.h"

// --- Starting the filter ---

KernelHandle startFilter(FileHandle file, const char* command) {
    // Only the write end is handed to the child (see createFilterPipe).
    HANDLE read, write;
    if (!createFilterPipe(&read, &write)) return KernelHandle();
    KernelHandle readEnd(read), writeEnd(write);
    bool started = startChild(command, file.get(), writeEnd.get());
    // From here only the child holds the write end, so the read end reports
    // the end of the stream once the child has closed its output. The child
    // has its own copy of the file too, which `file` closes on return.
    writeEnd.reset();
    if (!started) return KernelHandle();
    return readEnd;
}

// --- Reading the document ---

// Creates a document over `input` and loads it; null when that fails, also
// when the document heap runs out of memory, which load reports as a failure.
// A failed load discards its document, so the next access tries again: a
// catalog that was broken and is then mended on disk loads without a restart.
static XmlDocument* createAndLoad(HANDLE input) {
    XmlDocument* document = new XmlDocument(input);
    if (!document) return nullptr;
    bool loaded = document->load();
    document->input = INVALID_HANDLE_VALUE;  // closed by the caller, never read again
    if (loaded) return document;
    delete document;
    return nullptr;
}

CatalogForm formOf(uint32_t header, uint32_t count) {
    if (count < 4) return FormPlain;
    uint32_t magic = header & 0xFFFFFF;
    unsigned char fourth = (unsigned char)(header >> 24);
    if (magic == GzipMagic && !(fourth & GzipReservedFlags)) return FormGzip;
    if (magic == Bzip2Magic && fourth >= '1' && fourth <= '9') return FormBzip2;
    return FormPlain;
}

const char* filterFor(CatalogForm form) {
    if (form == FormGzip) return "gunzip";
    if (form == FormBzip2) return "bunzip2";
    return nullptr;
}

static bool openAndLoad(CatalogEntry& entry) {
    // The text comes from the file, or from the pipe's read end once a filter
    // has taken the file. Neither is read again after the load, and both owners
    // close theirs on return, so a loaded catalog holds no file open, and a
    // filter whose output is no longer read fails its next write instead of
    // waiting for ever.
    FileHandle file = entry.openFile();
    if (!file.valid()) return false;
    // A short read leaves the rest of `header` as it was.
    uint32_t delivered = 0;
    readInput(file.get(), &entry.header, sizeof entry.header, &delivered);
    rewindInput(file.get());
    const char* filter = filterFor(formOf(entry.header, delivered));
    // The document is read without the table guard and put into the slot
    // under it, so the lookups of other threads wait for no load.
    if (!filter) {
        entry.exchangeDocument(createAndLoad(file.get()));
        return entry.document != nullptr;
    }
    KernelHandle pipe = startFilter(std::move(file), filter);
    if (!pipe.valid()) return false;
    entry.exchangeDocument(createAndLoad(pipe.get()));
    pipe.reset();  // the filter ends once its output is no longer read
    collectFilters();
    return entry.document != nullptr;
}

bool ensureLoaded(CatalogEntry& entry) {
    if (entry.document) return true;
    // Nothing below the entry points reports an error code, so the one that
    // the calls made here leave behind is put back.
    DWORD callerError = lastError();
    bool loaded = openAndLoad(entry);
    setLastError(callerError);
    return loaded;
}

// Out of the slot under the guard first, so that no lookup reaches it while
// it is destroyed.
void release(CatalogEntry& entry) {
    if (!entry.document) return;
    delete entry.exchangeDocument(nullptr);
}
