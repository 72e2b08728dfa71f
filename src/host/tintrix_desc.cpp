/*
 * Creates Tintrix maps through one shared descriptor and loads their names from the module's
 * string resources.
 */
#include "src/host/tintrix_desc.h"

#include <new>
#include "src/map/tintrix.h"

HINSTANCE hInstance = nullptr;

const char* GetString(int id) {
    static char buffer[256];
    if (!hInstance) return nullptr;
    return LoadStringA(hInstance, static_cast<UINT>(id), buffer, sizeof buffer) > 0 ? buffer : nullptr;
}

TintrixClassDesc::~TintrixClassDesc() = default;

// A failed allocation gives null instead of throwing.
void* TintrixClassDesc::Create(BOOL loading) { return new (std::nothrow) Tintrix(loading); }

TintrixClassDesc& GetTintrixDesc() {
    static TintrixClassDesc tintrixDesc;
    return tintrixDesc;
}
