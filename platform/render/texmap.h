// Texture maps and the shading sample through which the renderer asks them for colours.
#pragma once
#include <string>
#include "platform/core/ioresult.h"
#include "platform/core/color.h"
#include "platform/core/ref.h"
#pragma GCC visibility push(default)

class Texmap;
class ISave;
class ILoad;
class IMtlParams;
class ParamDlg;
class IParamBlock2;

constexpr ULONG I_SUBMAP = 0x1260;
constexpr int MAPSLOT_TEXTURE = 0;

// One shading sample. A renderer thread fills one in per sample and hands it to every map it
// evaluates; the per-sample cache keeps a map from being evaluated twice for the same sample.
class ShadeContext {
public:
    static constexpr int kCacheSize = 16;

    virtual ~ShadeContext() = default;

    // Starts a new sample: forgets what the cache held.
    void ResetCache() { cacheCount_ = 0; }
    BOOL GetCache(Texmap* map, AColor& c) const;
    void PutCache(Texmap* map, const AColor& c);

    virtual void SetGBufferID(int gbid) { gbufferId_ = gbid; }
    int GBufferID() const { return gbufferId_; }
    virtual BOOL InMtlEditor() { return inMtlEditor_; }
    // The sample's position on the screen, 0..1 each way; `duv` receives its footprint.
    virtual void ScreenUV(Point2& uv, Point2& duv) { uv = screenUV_; duv = Point2(0.0f, 0.0f); }
    // The sample's texture coordinates.
    virtual Point3 UVW(int channel = 1) { (void)channel; return uvw_; }
    virtual TimeValue CurTime() { return time_; }

    // Set by the host before it evaluates.
    void SetInMtlEditor(BOOL v) { inMtlEditor_ = v; }
    void SetScreenUV(Point2 uv) { screenUV_ = uv; }
    void SetUVW(Point3 uvw) { uvw_ = uvw; }
    void SetTime(TimeValue t) { time_ = t; }

private:
    struct CacheEntry {
        Texmap* map;
        AColor c;
    };
    CacheEntry cache_[kCacheSize];
    int cacheCount_ = 0;
    int gbufferId_ = 0;
    BOOL inMtlEditor_ = FALSE;
    Point2 screenUV_;
    Point3 uvw_;
    TimeValue time_ = 0;
};

// The sub-map facet of materials and maps.
class ISubMap {
public:
    virtual ~ISubMap() = default;
    virtual int NumSubTexmaps() { return 0; }
    virtual Texmap* GetSubTexmap(int i) { (void)i; return nullptr; }
    virtual void SetSubTexmap(int i, Texmap* m) { (void)i; (void)m; }
    virtual MSTR GetSubTexmapSlotName(int i) { (void)i; return MSTR(); }
    virtual int SubTexmapOn(int i) { (void)i; return 1; }
    virtual int MapSlotType(int i) { (void)i; return MAPSLOT_TEXTURE; }
    virtual BOOL SetDlgThing(ParamDlg* dlg) { (void)dlg; return FALSE; }
    virtual ReferenceTarget* GetRefTarget() = 0;
};

class MtlBase : public ReferenceTarget, public ISubMap {
public:
    MtlBase();
    void* GetInterface(ULONG id) override;
    ReferenceTarget* GetRefTarget() override { return this; }

    const MSTR& GetName() const { return name_; }
    void SetName(const MSTR& n) { name_ = n; }
    // The name with the class name, as the host shows it in lists: "Map #1 ( Tintrix )".
    virtual MSTR GetFullName();
    int GetGBufferID() const { return gbufID_; }
    void SetGBufferID(int id) { gbufID_ = id; }

    virtual void Update(TimeValue t, Interval& valid) { (void)t; (void)valid; }
    virtual void Reset() {}
    virtual Interval Validity(TimeValue t) { (void)t; return FOREVER; }
    virtual ParamDlg* CreateParamDlg(HWND hwMtlEdit, IMtlParams* imp) { (void)hwMtlEdit; (void)imp; return nullptr; }
    virtual int NumParamBlocks() { return 0; }
    virtual IParamBlock2* GetParamBlock(int i) { (void)i; return nullptr; }
    virtual IParamBlock2* GetParamBlockByID(short id) { (void)id; return nullptr; }

    // The base material data of a scene file: name and G-buffer id.
    IOResult Save(ISave* isave) override;
    IOResult Load(ILoad* iload) override;

    void BaseClone(ReferenceTarget* from, ReferenceTarget* to, RemapDir& remap) override;

protected:
    MSTR name_;
    int gbufID_ = 0;
};

class Texmap : public MtlBase {
public:
    SClass_ID SuperClassID() override { return TEXMAP_CLASS_ID; }
    virtual AColor EvalColor(ShadeContext& sc) = 0;
    // The intensity of EvalColor unless a map knows better.
    virtual float EvalMono(ShadeContext& sc);
    virtual Point3 EvalNormalPerturb(ShadeContext& sc) { (void)sc; return Point3(0.0f, 0.0f, 0.0f); }
    virtual int GetTextureTiling() { return 3; }  // wraps in U and V
};

class MultiTex : public Texmap {};

// ((r + g) + b) / 3 in single precision; alpha does not enter.
inline float Intens(const AColor& c) { return ((c.r + c.g) + c.b) / 3.0f; }

#pragma GCC visibility pop
