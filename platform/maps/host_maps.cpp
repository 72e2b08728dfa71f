/*
 * Gives five map classes one descriptor each and hands them to the class directory, which can then
 * create a map from its ids. One template serves all five. Each getter holds its descriptor as a
 * function-local static, built on the first call, so it returns the same pointer every time and
 * the caller must not free it. RegisterHostMaps calls the getters itself, so they need no setup
 * beforehand.
 */
#include "platform/maps/host_maps.h"

#include <new>

#include "platform/maps/bitmap_map.h"
#include "platform/maps/constant_map.h"
#include "platform/maps/procedural_maps.h"

const char* const HOST_MAPS_CATEGORY = "Maps";

namespace {

template <class Map>
class HostMapDesc : public ClassDesc {
public:
    HostMapDesc(const char* name, Class_ID id) : name_(name), id_(id) {}
    int IsPublic() override { return 1; }
    // The pointer handed out is a Texmap*, which is how the host reads it.
    void* Create(BOOL loading) override {
        (void)loading;
        // A failed allocation of the map gives null here instead of an exception.
        return static_cast<Texmap*>(new (std::nothrow) Map());
    }
    const char* ClassName() override { return name_; }
    const char* InternalName() override { return name_; }
    SClass_ID SuperClassID() override { return TEXMAP_CLASS_ID; }
    Class_ID ClassID() override { return id_; }
    const char* Category() override { return HOST_MAPS_CATEGORY; }

private:
    // Held as a pointer, not copied, so the text must outlive the descriptor; the getters below
    // pass string literals.
    const char* name_;
    Class_ID id_;
};

}  // namespace

ClassDesc* GetConstantMapDesc() {
    static HostMapDesc<ConstantMap> desc("Constant", CONSTANT_MAP_CLASS_ID);
    return &desc;
}

ClassDesc* GetBitmapMapDesc() {
    static HostMapDesc<BitmapMap> desc("Bitmap", BITMAP_MAP_CLASS_ID);
    return &desc;
}

ClassDesc* GetCheckerMapDesc() {
    static HostMapDesc<CheckerMap> desc("Checker", CHECKER_MAP_CLASS_ID);
    return &desc;
}

ClassDesc* GetGradientMapDesc() {
    static HostMapDesc<GradientMap> desc("Gradient", GRADIENT_MAP_CLASS_ID);
    return &desc;
}

ClassDesc* GetNoiseMapDesc() {
    static HostMapDesc<NoiseMap> desc("Noise", NOISE_MAP_CLASS_ID);
    return &desc;
}

void RegisterHostMaps() {
    ClassDirectory& dir = ClassDirectory::Instance();
    for (ClassDesc* cd : {GetConstantMapDesc(), GetBitmapMapDesc(), GetCheckerMapDesc(), GetGradientMapDesc(),
                          GetNoiseMapDesc()})
        dir.Add(cd);
}
