// Symbols of the host library are visible to plug-ins, which build with hidden visibility.
#pragma once
#define PLATFORM_API __attribute__((visibility("default")))
