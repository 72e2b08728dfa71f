// The small part of the Win32 vocabulary that the plug-in and the host stand-in speak.
#pragma once
#include <cstdint>
#include "platform/core/api.h"

using BOOL = int;
using UINT = unsigned int;
using DWORD = std::uint32_t;
using ULONG = unsigned long;
using WORD = std::uint16_t;
using BYTE = std::uint8_t;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;
using INT_PTR = std::intptr_t;
using LONG_PTR = std::intptr_t;
using LPVOID = void*;
using LPCSTR = const char*;
using LPSTR = char*;
using COLORREF = DWORD;

#ifndef TRUE
#define TRUE 1
#define FALSE 0
#endif

struct HINSTANCE__;
using HINSTANCE = HINSTANCE__*;
struct HWND__;
using HWND = HWND__*;

// Process and thread notification reasons of a module entry point.
constexpr DWORD DLL_PROCESS_DETACH = 0;
constexpr DWORD DLL_PROCESS_ATTACH = 1;
constexpr DWORD DLL_THREAD_ATTACH = 2;
constexpr DWORD DLL_THREAD_DETACH = 3;

inline WORD LOWORD(WPARAM v) { return static_cast<WORD>(v & 0xFFFF); }
inline WORD HIWORD(WPARAM v) { return static_cast<WORD>((v >> 16) & 0xFFFF); }
inline WPARAM MAKEWPARAM(WORD lo, WORD hi) { return static_cast<WPARAM>(lo) | (static_cast<WPARAM>(hi) << 16); }

// A resource named by number travels as a pointer-sized integer, as on Windows.
inline LPCSTR MAKEINTRESOURCE(int id) { return reinterpret_cast<LPCSTR>(static_cast<std::uintptr_t>(static_cast<WORD>(id))); }
inline bool IS_INTRESOURCE(LPCSTR p) { return (reinterpret_cast<std::uintptr_t>(p) >> 16) == 0; }

PLATFORM_API BOOL DisableThreadLibraryCalls(HINSTANCE module);
// Copies string resource `id` of `module` into `buffer` (cut to size-1 characters, always terminated)
// and returns the number of characters copied; 0 when the module has no such string.
PLATFORM_API int LoadStringA(HINSTANCE module, UINT id, LPSTR buffer, int size);
