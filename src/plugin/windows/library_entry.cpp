// The library entry point of the Windows DLL.
#include "plugin/plugin.h"

#include "catalog/catalog_search.h"
#include "catalog/catalog_table.h"
#include "catalog/field_lookup.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID reserved) {
    traceLine("DllMain(%p,%d)\n", module, (int)reason);
    if (reason == DLL_PROCESS_ATTACH) {
        pluginModule = module;
        DisableThreadLibraryCalls(module);
    } else if (reason == DLL_PROCESS_DETACH && !reserved) {
        // No global destructors run here, so the table is released explicitly
        // when the host unloads the library. When the whole process ends
        // (reserved is set), the system takes the heaps back by itself, and
        // destroying a large catalog's tree would only delay the host's exit.
        forgetFieldLookups();
        foundResults.releaseAll();
        catalogTable.releaseAll();
    }
    return TRUE;
}
