/*
 * Copies a module's four file version numbers out, checking each pointer before following it.
 */
#include "platform/core/version.h"

BOOL GetModuleFileVersion(HINSTANCE module, WORD version[4]) {
    if (!module || !module->resources || !module->resources->version || !version) return FALSE;
    for (int i = 0; i < 4; ++i) version[i] = module->resources->version->fileVersion[i];
    return TRUE;
}
