// The shared object's counterpart of the DLL's entry point. Nothing happens
// when it is loaded; when the host unloads it, the loaded catalogs go with it.
#include "plugin/plugin.h"

#include "catalog/catalog_search.h"
#include "catalog/catalog_table.h"
#include "catalog/field_lookup.h"

// Runs at dlclose and at the process's end; at the end the system would take
// the memory back by itself, but one munmap per chunk is cheap.
__attribute__((destructor)) static void releaseCatalogsOnUnload() {
    forgetFieldLookups();
    foundResults.releaseAll();
    catalogTable.releaseAll();
}
