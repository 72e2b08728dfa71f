// Writes scenes the way earlier versions of the map stored them: a legacy version-1 block in
// reference 0, and map data with or without a version chunk, in any chunk order.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <vector>
#include "src/map/tintrix_io.h"
#include "src/params/tintrix_params.h"
#include "platform/stream/scene_file.h"
#include "platform/render/texmap.h"

// Stands in for a map of an earlier version when the scene is written: it has the map's class id,
// references and chunk writer of the test's choosing.
class OldTintrix : public Texmap {
public:
    std::vector<RefTargetHandle> refs = std::vector<RefTargetHandle>(20, nullptr);
    std::function<IOResult(ISave*, MtlBase*)> writer;

    Class_ID ClassID() override { return Class_ID(0x57EE53DC, 0x134F5A34); }
    int NumRefs() override { return 20; }
    RefTargetHandle GetReference(int i) override { return i >= 0 && i < 20 ? refs[i] : nullptr; }
    void SetReference(int i, RefTargetHandle t) override {
        if (i >= 0 && i < 20) refs[i] = t;
    }
    RefResult NotifyRefChanged(Interval, RefTargetHandle, PartID&, RefMessage) override { return REF_SUCCEED; }
    AColor EvalColor(ShadeContext&) override { return AColor(); }
    IOResult Save(ISave* s) override { return writer(s, this); }
};

inline IOResult WriteBaseChunk(ISave* s, MtlBase* self) {
    s->BeginChunk(BASE_CHUNK);
    IOResult r = self->MtlBase::Save(s);
    s->EndChunk();
    return r;
}

inline IOResult WriteVersionChunk(ISave* s, int version) {
    s->BeginChunk(VERSION_CHUNK);
    unsigned char b[4] = {static_cast<unsigned char>(version), static_cast<unsigned char>(version >> 8),
                          static_cast<unsigned char>(version >> 16), static_cast<unsigned char>(version >> 24)};
    IOResult r = s->Write(b, 4, nullptr);
    s->EndChunk();
    return r;
}

// A version-1 block holding the layout's 21 values; `fill` sets some of them.
inline IParamBlock* MakeLegacyBlock(const std::function<void(IParamBlock&)>& fill) {
    IParamBlock* pb = CreateParameterBlock(legacyLayoutV1, 21, 1);
    fill(*pb);
    return pb;
}

// The bytes of a scene holding one old map with `block` in reference 0, or a block of the current
// kind when it is null.
inline std::vector<unsigned char> WriteOldScene(IParamBlock* block, std::function<IOResult(ISave*, MtlBase*)> writer) {
    auto* old = new OldTintrix();
    old->writer = std::move(writer);
    old->ReplaceReference(0, block ? static_cast<ReferenceTarget*>(block)
                                   : CreateParameterBlock2(&TintrixParamBlockDesc(), old));
    std::vector<unsigned char> bytes;
    std::string error;
    std::vector<ReferenceTarget*> roots{old};
    bool ok = SaveScene(roots, bytes, error);
    if (!ok) ADD_FAILURE() << "cannot write the old scene: " << error;
    old->DeleteMe();
    return ok ? bytes : std::vector<unsigned char>{};
}
