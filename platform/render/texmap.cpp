#include "platform/render/texmap.h"

#include <atomic>

BOOL ShadeContext::GetCache(Texmap* map, AColor& c) const {
    for (int i = 0; i < cacheCount_; ++i) {
        if (cache_[i].map == map) {
            c = cache_[i].c;
            return TRUE;
        }
    }
    return FALSE;
}

void ShadeContext::PutCache(Texmap* map, const AColor& c) {
    for (int i = 0; i < cacheCount_; ++i) {
        if (cache_[i].map == map) {
            cache_[i].c = c;
            return;
        }
    }
    // A full cache forgets its oldest entry; the cache only saves work, it never changes a result.
    if (cacheCount_ == kCacheSize) {
        for (int i = 1; i < kCacheSize; ++i) cache_[i - 1] = cache_[i];
        --cacheCount_;
    }
    cache_[cacheCount_++] = CacheEntry{map, c};
}

// Maps may be made on several threads at once (apply reads its next frame, a bitmap map, while
// the current one renders).
static std::atomic<int> nextMapNumber{1};

MtlBase::MtlBase() : name_("Map #" + std::to_string(nextMapNumber.fetch_add(1))) {}

void* MtlBase::GetInterface(ULONG id) {
    if (id == I_SUBMAP) return static_cast<ISubMap*>(this);
    return ReferenceTarget::GetInterface(id);
}

MSTR MtlBase::GetFullName() {
    MSTR cls;
    GetClassName(cls);
    return cls.empty() ? name_ : name_ + " ( " + cls + " )";
}

void MtlBase::BaseClone(ReferenceTarget* from, ReferenceTarget* to, RemapDir& remap) {
    ReferenceTarget::BaseClone(from, to, remap);
    auto* f = dynamic_cast<MtlBase*>(from);
    auto* t = dynamic_cast<MtlBase*>(to);
    if (f && t) {
        t->name_ = f->name_;
        t->gbufID_ = f->gbufID_;
    }
}

float Texmap::EvalMono(ShadeContext& sc) { return Intens(EvalColor(sc)); }
