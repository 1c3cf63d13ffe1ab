/* The runtime's start-up code asks for a thread-local storage callback through
 * this pointer. Defining it here as none keeps the runtime's TLS support out of
 * the link, so the DLL has no TLS directory, DisableThreadLibraryCalls works and
 * threads of the host never reach DllMain. The DLL uses no thread-local data. */
#include <windows.h>

const PIMAGE_TLS_CALLBACK __dyn_tls_init_callback = NULL;
