// Loading a catalog on first use, through a decompressor for gzip and bzip2
// files, and releasing the loaded documents when the library is unloaded.
#include "catalog/catalog_loading.h"

#include <stdlib.h>
#include <string.h>
#include <utility>

#include "catalog/catalog_table.h"
#include "catalog/load_failure.h"
#include "platform/owned_handle.h"
#include "catalog/time_markers.h"
#include "xml/xml_document.h"

// --- Starting the filter ---

os::HandleOrNull startFilter(os::HandleOrInvalid file, const char* command) {
    // Only the write end is handed to the child (see createFilterPipe).
    HANDLE read, write;
    if (!os::createFilterPipe(&read, &write).done()) return os::HandleOrNull();
    os::HandleOrNull readEnd(read), writeEnd(write);
    // The filters that come with the plug-in lie in the folder of this code.
    const void* pluginCode = reinterpret_cast<const void*>(&startFilter);
    bool started = os::startFilterChild(command, file.get(), writeEnd.get(), pluginCode).done();
    // From here only the child holds the write end, so the read end reports
    // the end of the stream once the child has closed its output. The child
    // has its own copy of the file too, which `file` closes on return.
    writeEnd.reset();
    if (!started) return os::HandleOrNull();
    return readEnd;
}

// --- Reading the document ---

// Creates a document over `input` and loads it; null when that fails, also
// when the document heap runs out of memory, which load reports as a failure,
// with where and why in `stop`.
static XmlDocument* createAndLoad(HANDLE input, ReaderStop& stop) {
    XmlDocument* document = new XmlDocument(input);
    if (!document) {
        stop.takeFrom(nullptr);
        return nullptr;
    }
    bool loaded = document->load();
    document->input = INVALID_HANDLE_VALUE;  // closed by the caller, never read again
    if (loaded) return document;
    stop.takeFrom(document);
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

// --- Telling why a load failed ---

static void recordNotOpened(CatalogEntry& entry, uint32_t code) {
    char why[64];
    FindingText reason(why, sizeof why);
    const char* words = os::openFailureWords(code);
    if (words) {
        reason.add(words);
    } else {
        reason.add("system error ");
        reason.addNumber(code);
    }
    FindingText finding(entry.finding, sizeof entry.finding);
    notOpenedFinding(why, finding);
}

// Reads the text once more, from the file or from a new run of the filter,
// to tell the line and column where the reader stopped. A load that fails on
// its text is not tried again before its file changes, so the second read
// costs once. A filter's own message, the last thing it writes, is the
// reason when there is one: what the reader made of the text before it
// tells nothing more.
static void recordStop(CatalogEntry& entry, const char* filter, const ReaderStop& stop, bool rereadable) {
    TextPlace place;
    memset(&place, 0, sizeof place);
    place.line = place.column = 1;
    // A named pipe gives its text once: opening it again would wait for ever.
    os::HandleOrInvalid file;
    if (rereadable) entry.openFile(file);
    if (file.valid() && !filter) {
        locateOffset(file.get(), stop.offset, false, stop.singleByte, place);
    } else if (file.valid()) {
        os::HandleOrNull pipe = startFilter(std::move(file), filter);
        if (pipe.valid()) locateOffset(pipe.get(), stop.offset, true, stop.singleByte, place);
        pipe.reset();
        os::collectFilters();
    }
    entry.failedOnText = stop.stop != StopNoMemory;
    FindingText finding(entry.finding, sizeof entry.finding);
    uint32_t length = 0;
    const char* message = filter ? filterMessageIn(filter, place, &length) : nullptr;
    if (message) filterFailedFinding(message, length, finding);
    else readerStopFinding(stop, place, finding);
}

// --- Loading ---

// False with the reason in the entry's finding.
static bool openAndLoad(CatalogEntry& entry) {
    // The text comes from the file, or from the pipe's read end once a filter
    // has taken the file. Neither is read again after the load, and both owners
    // close theirs before the return, so a loaded catalog holds no file open,
    // and a filter whose output is no longer read fails its next write instead
    // of waiting for ever.
    entry.failedOnText = false;
    os::HandleOrInvalid file;
    os::Result opened = entry.openFile(file);
    if (!opened.done()) {
        recordNotOpened(entry, opened.systemCode);
        return false;
    }
    // A short read leaves the rest of `header` as it was.
    uint32_t delivered = 0;
    os::readInput(file.get(), &entry.header, sizeof entry.header, &delivered);
    bool rereadable = os::rewindInput(file.get());
    const char* filter = filterFor(formOf(entry.header, delivered));
    ReaderStop stop;
    // The document is read without the table guard and put into the slot
    // under it, so the lookups of other threads wait for no load.
    if (!filter) {
        entry.exchangeDocument(createAndLoad(file.get(), stop));
        file.reset();
    } else {
        os::HandleOrNull pipe = startFilter(std::move(file), filter);
        if (!pipe.valid()) {
            FindingText finding(entry.finding, sizeof entry.finding);
            filterNotStartedFinding(filter, finding);
            return false;
        }
        entry.exchangeDocument(createAndLoad(pipe.get(), stop));
        pipe.reset();  // the filter ends once its output is no longer read
        os::collectFilters();
    }
    if (!entry.document) recordStop(entry, filter, stop, rereadable);
    return entry.document != nullptr;
}

// Read from the path: a named pipe opened here would wait for a writer, and
// the load's own open then for another.
static FileStamp stampOf(const CatalogEntry& entry) {
    FileStamp stamp = {false, 0, UnknownTime};
    stamp.found = os::pathSizeAndTime(entry.path, sizeof entry.path, &stamp.size, &stamp.written);
    return stamp;
}

bool ensureLoaded(CatalogEntry& entry) {
    if (entry.document) return true;
    // Nothing below the entry points reports an error code, so the one that
    // the calls made here leave behind is put back.
    DWORD callerError = os::hostErrorCode();
    // Taken before the load: a file that changes while it is read is tried
    // again at the next access.
    FileStamp stamp = stampOf(entry);
    bool loaded = false;
    if (!entry.loadFailed || !entry.failedOnText || stamp != entry.failedStamp) {
        loaded = openAndLoad(entry);
        entry.loadFailed = !loaded;
        entry.failedStamp = stamp;
    }
    os::setHostErrorCode(callerError);
    return loaded;
}

// Out of the slot under the guard first, so that no lookup reaches it while
// it is destroyed.
void release(CatalogEntry& entry) {
    if (!entry.document) return;
    delete entry.exchangeDocument(nullptr);
}
