// The page's files, compiled into the program (the build turns each file of assets/ into bytes).
#pragma once
#include <cstddef>
#include <string>

struct EditAsset {
    const char* name;  // the file's name under assets/
    const char* mimeType;
    const unsigned char* data;
    std::size_t size;
};

// Null when there is no asset of that name.
const EditAsset* FindEditAsset(const std::string& name);
