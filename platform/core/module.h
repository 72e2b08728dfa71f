// Opening a plug-in module: load it, run its entry point, read its four exports and register its
// class descriptors with the class directory.
#pragma once
#include <memory>
#include <string>
#include <vector>
#include "platform/core/classdesc.h"
#include "platform/core/resources.h"
#pragma GCC visibility push(default)

using LibDescriptionFn = const char* (*)();
using LibNumberClassesFn = int (*)();
using LibClassDescFn = ClassDesc* (*)(int);
using LibVersionFn = ULONG (*)();
using DllMainFn = BOOL (*)(HINSTANCE, ULONG, LPVOID);

class PluginModule {
public:
    ~PluginModule();  // unregisters the classes and calls the entry point with process detach
    PluginModule(const PluginModule&) = delete;
    PluginModule& operator=(const PluginModule&) = delete;

    // Null with `error` set when the file cannot be opened or lacks an export.
    static std::unique_ptr<PluginModule> Open(const std::string& path, std::string& error);

    const std::string& Path() const { return path_; }
    HINSTANCE Instance() const { return instance_.get(); }
    const char* Description() const { return description_; }
    ULONG Version() const { return version_; }
    const std::vector<ClassDesc*>& Classes() const { return classes_; }

private:
    PluginModule() = default;
    std::string path_;
    std::unique_ptr<HINSTANCE__> instance_;
    DllMainFn dllMain_ = nullptr;
    const char* description_ = nullptr;
    ULONG version_ = 0;
    std::vector<ClassDesc*> classes_;
};

// An instance handle for a module whose objects are linked into the program (tests do this).
PLATFORM_API HINSTANCE MakeLinkedModuleInstance(const ModuleResources* resources);

#pragma GCC visibility pop
