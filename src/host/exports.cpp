// The module's entry point and its four exports.
#include "src/host/tintrix_desc.h"

#define TX_EXPORT extern "C" __attribute__((visibility("default")))

TX_EXPORT BOOL DllMain(HINSTANCE instance, ULONG reason, LPVOID reserved) {
    (void)reserved;
    if (reason == DLL_PROCESS_ATTACH) {
        hInstance = instance;
        DisableThreadLibraryCalls(instance);
    }
    return TRUE;
}

TX_EXPORT const char* LibDescription() { return "Tintrix by Orlavan"; }

TX_EXPORT int LibNumberClasses() { return 1; }

TX_EXPORT ClassDesc* LibClassDesc(int i) { return i == 0 ? &GetTintrixDesc() : nullptr; }

// Host release 14000, interface level 38, revision 0.
TX_EXPORT ULONG LibVersion() { return (14000ul << 16) + (38ul << 8) + 0ul; }
