/*
 * Brings a plug-in up in stages and takes it down in reverse. Open resolves the exports, runs the
 * entry point and only then calls into the module for its version, description and classes. A
 * failure before that point returns null with nothing registered. The destructor takes the classes
 * out of the directory before it tells the module to detach, so no lookup finds a class of a
 * detached module.
 */
#include "platform/core/module.h"

#include <dlfcn.h>

std::unique_ptr<PluginModule> PluginModule::Open(const std::string& path, std::string& error) {
    // RTLD_NOW makes unresolved symbols fail here instead of at a later call. RTLD_LOCAL keeps the
    // identically named exports of different plug-ins apart.
    void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!h) {
        const char* e = dlerror();
        error = std::string("cannot load module: ") + (e ? e : "unknown error");
        return nullptr;
    }
    std::unique_ptr<PluginModule> m(new PluginModule());
    m->path_ = path;
    m->instance_.reset(new HINSTANCE__{nullptr, h});
    // The resource table is optional: without it the pointer is null and loading goes on.
    m->instance_->resources = static_cast<const ModuleResources*>(dlsym(h, "ModuleResourceTable"));

    auto sym = [&](const char* name) { return dlsym(h, name); };
    m->dllMain_ = reinterpret_cast<DllMainFn>(sym("DllMain"));
    auto desc = reinterpret_cast<LibDescriptionFn>(sym("LibDescription"));
    auto count = reinterpret_cast<LibNumberClassesFn>(sym("LibNumberClasses"));
    auto classDesc = reinterpret_cast<LibClassDescFn>(sym("LibClassDesc"));
    auto version = reinterpret_cast<LibVersionFn>(sym("LibVersion"));
    const char* missing = !m->dllMain_ ? "DllMain"
                          : !desc      ? "LibDescription"
                          : !count     ? "LibNumberClasses"
                          : !classDesc ? "LibClassDesc"
                          : !version   ? "LibVersion"
                                       : nullptr;
    if (missing) {
        error = std::string("not a plug-in module: no export ") + missing;
        // Cleared because m is destroyed on return, and its destructor would otherwise call an
        // entry point that was never attached and whose code may already be unmapped.
        m->dllMain_ = nullptr;
        dlclose(h);
        return nullptr;
    }
    if (!m->dllMain_(m->instance_.get(), DLL_PROCESS_ATTACH, nullptr)) {
        error = "the module's entry point refused to load";
        m->dllMain_ = nullptr;
        return nullptr;
    }
    m->version_ = version();
    m->description_ = desc();
    int n = count();
    for (int i = 0; i < n; ++i) {
        // A null descriptor is skipped, so classes_ can be shorter than the module's count.
        if (ClassDesc* cd = classDesc(i)) {
            m->classes_.push_back(cd);
            ClassDirectory::Instance().Add(cd);
        }
    }
    return m;
}

PluginModule::~PluginModule() {
    for (ClassDesc* cd : classes_) ClassDirectory::Instance().Remove(cd);
    if (dllMain_) dllMain_(instance_.get(), DLL_PROCESS_DETACH, nullptr);
    // The code stays mapped until the process ends, as a host keeps its plug-ins: objects the module
    // handed out (its dialog procedure, say) may outlive this handle.
}

HINSTANCE MakeLinkedModuleInstance(const ModuleResources* resources) {
    // Lives as long as the program, like the module it stands for.
    static std::vector<std::unique_ptr<HINSTANCE__>> linked;
    // Each handle has its own allocation, so pointers given out earlier stay valid when the vector
    // grows.
    linked.push_back(std::make_unique<HINSTANCE__>(HINSTANCE__{resources, nullptr}));
    return linked.back().get();
}
