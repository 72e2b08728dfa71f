/*
 * Answers resource lookups by scanning the tables a module handle points to from the start, so the
 * first of several equal ids wins.
 */
#include "platform/core/win32.h"

#include <cstring>
#include "platform/core/resources.h"

BOOL DisableThreadLibraryCalls(HINSTANCE module) { return module ? TRUE : FALSE; }

int LoadStringA(HINSTANCE module, UINT id, LPSTR buffer, int size) {
    if (!module || !module->resources || !buffer || size <= 0) return 0;
    const ModuleResources& r = *module->resources;
    for (int i = 0; i < r.stringCount; ++i) {
        if (r.strings[i].id != id) continue;
        std::size_t n = std::strlen(r.strings[i].text);
        // One byte stays free for the terminator: "Width" with size 4 becomes "Wid" and returns 3.
        if (n > static_cast<std::size_t>(size - 1)) n = static_cast<std::size_t>(size - 1);
        std::memcpy(buffer, r.strings[i].text, n);
        buffer[n] = '\0';
        return static_cast<int>(n);
    }
    buffer[0] = '\0';
    return 0;
}

const DialogTemplate* FindDialogTemplate(HINSTANCE module, LPCSTR name) {
    // A real string pointer is refused, since templates are matched by number.
    if (!module || !module->resources || !IS_INTRESOURCE(name)) return nullptr;
    int id = static_cast<int>(reinterpret_cast<std::uintptr_t>(name));
    const ModuleResources& r = *module->resources;
    for (int i = 0; i < r.dialogCount; ++i)
        if (r.dialogs[i].id == id) return &r.dialogs[i];
    return nullptr;
}
