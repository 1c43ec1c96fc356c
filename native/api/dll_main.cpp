// Module entry of QZVCAMNative: the last-error slot lives as long as the
// module. The library starts no thread and needs no thread notifications.
#include "native/api/last_error_text.h"

#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID reserved) {
    switch (reason) {
        case DLL_PROCESS_ATTACH:
            DisableThreadLibraryCalls(module);
            return qz::api::LastErrorText::attach() ? TRUE : FALSE;
        case DLL_PROCESS_DETACH:
            // At process exit (reserved set) the other threads are gone
            // already; the slot is freed only when the module is unloaded.
            if (!reserved) qz::api::LastErrorText::detach();
            return TRUE;
        default: return TRUE;
    }
}
