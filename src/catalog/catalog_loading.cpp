// Loading a catalog on first use, through a decompressor for gzip and bzip2
// files, and releasing the loaded documents when the library is unloaded.
#include "catalog/catalog_loading.h"

#include <stdlib.h>
#include <utility>

#include "catalog/catalog_table.h"
#include "platform/owned_handle.h"
#include "xml/xml_document.h"

// --- Starting the filter ---

os::HandleOrNull startFilter(os::HandleOrInvalid file, const char* command) {
    // Only the write end is handed to the child (see createFilterPipe).
    HANDLE read, write;
    if (!os::createFilterPipe(&read, &write).done()) return os::HandleOrNull();
    os::HandleOrNull readEnd(read), writeEnd(write);
    // The filters that come with the plug-in lie in the folder of this code.
    const void* pluginCode = reinterpret_cast<const void*>(&startFilter);
    bool started = os::startFilterChild(command, file.get(), writeEnd.get(), pluginCode);
    // From here only the child holds the write end, so the read end reports
    // the end of the stream once the child has closed its output. The child
    // has its own copy of the file too, which `file` closes on return.
    writeEnd.reset();
    if (!started) return os::HandleOrNull();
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

const char* filterFor(uint32_t header) {
    if (header == HeaderGzip) return "gunzip";
    if (header == HeaderBzip2) return "bunzip2";
    return nullptr;
}

static bool openAndLoad(CatalogEntry& entry) {
    // The text comes from the file, or from the pipe's read end once a filter
    // has taken the file. Neither is read again after the load, and both owners
    // close theirs on return, so a loaded catalog holds no file open, and a
    // filter whose output is no longer read fails its next write instead of
    // waiting for ever.
    os::HandleOrInvalid file = entry.openFile();
    if (!file.valid()) return false;
    // A short read leaves the rest of `header` as it was.
    uint32_t delivered = 0;
    os::readInput(file.get(), &entry.header, sizeof entry.header, &delivered);
    os::rewindInput(file.get());
    const char* filter = filterFor(entry.header);
    // The document is read without the table guard and put into the slot
    // under it, so the lookups of other threads wait for no load.
    if (!filter) {
        entry.exchangeDocument(createAndLoad(file.get()));
        return entry.document != nullptr;
    }
    os::HandleOrNull pipe = startFilter(std::move(file), filter);
    if (!pipe.valid()) return false;
    entry.exchangeDocument(createAndLoad(pipe.get()));
    pipe.reset();  // the filter ends once its output is no longer read
    os::collectFilters();
    return entry.document != nullptr;
}

bool ensureLoaded(CatalogEntry& entry) {
    if (entry.document) return true;
    // Nothing below the entry points reports an error code, so the one that
    // the calls made here leave behind is put back.
    DWORD callerError = os::hostErrorCode();
    bool loaded = openAndLoad(entry);
    os::setHostErrorCode(callerError);
    return loaded;
}

// Out of the slot under the guard first, so that no lookup reaches it while
// it is destroyed.
void release(CatalogEntry& entry) {
    if (!entry.document) return;
    delete entry.exchangeDocument(nullptr);
}
