// A module's resources: the tables a resource compiler makes from the module's resource script.
// A module exports them under the name ModuleResourceTable; the loader finds them there, as Windows
// finds the resources of a module in its image.
#pragma once
#include "platform/core/win32.h"

// Styles of dialog templates and their controls, with their Win32 values.
constexpr DWORD WS_CHILD = 0x40000000;
constexpr DWORD WS_VISIBLE = 0x10000000;
constexpr DWORD WS_VSCROLL = 0x00200000;
constexpr DWORD WS_GROUP = 0x00020000;
constexpr DWORD WS_TABSTOP = 0x00010000;
constexpr DWORD DS_SETFONT = 0x00000040;
constexpr DWORD BS_PUSHBUTTON = 0x00000000;
constexpr DWORD BS_AUTOCHECKBOX = 0x00000003;
constexpr DWORD BS_GROUPBOX = 0x00000007;
constexpr DWORD BS_TYPEMASK = 0x0000000F;
constexpr DWORD CBS_DROPDOWNLIST = 0x00000003;
constexpr DWORD SS_LEFT = 0x00000000;
constexpr DWORD SS_CENTER = 0x00000001;
constexpr DWORD SS_RIGHT = 0x00000002;
constexpr DWORD SS_TYPEMASK = 0x0000001F;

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
