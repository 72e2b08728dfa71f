// A module's resources: the tables a resource compiler makes from the module's resource script.
// A module exports them under the name ModuleResourceTable; the loader finds them there, as Windows
// finds the resources of a module in its image.
#pragma once
#include "platform/win32.h"

struct ResString {
    UINT id;
    const char* text;
};

struct DialogItemTemplate {
    int id;
    const char* windowClass;  // "BUTTON", "STATIC", "COMBOBOX", or a host custom control
    const char* caption;
    DWORD style;
    DWORD exStyle;
    short x, y, cx, cy;  // dialog units
};

struct DialogTemplate {
    int id;
    bool extended;  // DIALOGEX
    DWORD style;
    DWORD exStyle;
    short x, y, cx, cy;
    const char* caption;
    const char* font;
    int pointSize;
    int weight;
    bool italic;
    int charset;
    const DialogItemTemplate* items;
    int itemCount;
};

struct VersionString {
    const char* key;
    const char* value;
};

struct VersionResource {
    WORD fileVersion[4];
    WORD productVersion[4];
    DWORD fileType;
    const VersionString* strings;
    int stringCount;
};

struct ModuleResources {
    const ResString* strings;
    int stringCount;
    const DialogTemplate* dialogs;
    int dialogCount;
    const VersionResource* version;
};

struct HINSTANCE__ {
    const ModuleResources* resources;
    void* handle;  // the dynamic loader's handle, or null for a module linked in
};

PLATFORM_API const DialogTemplate* FindDialogTemplate(HINSTANCE module, LPCSTR name);
