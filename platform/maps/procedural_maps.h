// The host's procedural maps, mostly used to modulate other maps' parameters. Each is evaluated
// from the sample's UV alone; all are safe to call from several threads at once and allocate nothing.
#pragma once
#include <cstdint>
#include "platform/core/classdesc.h"
#include "platform/render/texmap.h"
#pragma GCC visibility push(default)

constexpr Class_ID CHECKER_MAP_CLASS_ID(0x3A7C1E03, 0x6D2B4F03);
constexpr Class_ID GRADIENT_MAP_CLASS_ID(0x3A7C1E04, 0x6D2B4F04);
constexpr Class_ID NOISE_MAP_CLASS_ID(0x3A7C1E05, 0x6D2B4F05);

// Squares of two colours, `checks` of them per unit of U and per unit of V; the square at the origin
// (0 <= u, v < 1 / checks) has the first colour.
class CheckerMap : public Texmap {
public:
    static constexpr int kMaxChecks = 1 << 20;

    int GetChecks() const { return checks_; }
    // Accepts 1..kMaxChecks; anything else leaves the map unchanged and returns false.
    bool SetChecks(int n);
    const AColor& GetColor(int i) const { return i == 0 ? color1_ : color2_; }
    void SetColor(int i, const AColor& c) { (i == 0 ? color1_ : color2_) = c; }

    Class_ID ClassID() override { return CHECKER_MAP_CLASS_ID; }
    void GetClassName(MSTR& s) override { s = "Checker"; }
    ReferenceTarget* Clone(RemapDir& remap) override;
    AColor EvalColor(ShadeContext& sc) override;
    IOResult Save(ISave* isave) override;
    IOResult Load(ILoad* iload) override;

private:
    int checks_ = 2;
    AColor color1_{0.0f, 0.0f, 0.0f, 1.0f};
    AColor color2_{1.0f, 1.0f, 1.0f, 1.0f};
};

// Black at 0 to white at 1 along U or V, held at black below 0 and at white above 1.
class GradientMap : public Texmap {
public:
    enum Axis { kAlongU = 0, kAlongV = 1 };

    Axis GetAxis() const { return axis_; }
    void SetAxis(Axis a) { axis_ = a == kAlongV ? kAlongV : kAlongU; }

    Class_ID ClassID() override { return GRADIENT_MAP_CLASS_ID; }
    void GetClassName(MSTR& s) override { s = "Gradient"; }
    ReferenceTarget* Clone(RemapDir& remap) override;
    AColor EvalColor(ShadeContext& sc) override;
    IOResult Save(ISave* isave) override;
    IOResult Load(ILoad* iload) override;

private:
    Axis axis_ = kAlongU;
};

// Grey value noise: a random value in 0..1 at every lattice point, `scale` lattice cells per unit of
// U and V, blended smoothly between them. The same seed gives the same pattern on every machine.
class NoiseMap : public Texmap {
public:
    static constexpr float kMaxScale = 1.0e6f;

    float GetScale() const { return scale_; }
    // Accepts finite values in (0, kMaxScale]; anything else leaves the map unchanged and returns false.
    bool SetScale(float s);
    std::uint32_t GetSeed() const { return seed_; }
    void SetSeed(std::uint32_t s) { seed_ = s; }

    Class_ID ClassID() override { return NOISE_MAP_CLASS_ID; }
    void GetClassName(MSTR& s) override { s = "Noise"; }
    ReferenceTarget* Clone(RemapDir& remap) override;
    AColor EvalColor(ShadeContext& sc) override;
    IOResult Save(ISave* isave) override;
    IOResult Load(ILoad* iload) override;

private:
    float Value(float u, float v) const;

    float scale_ = 4.0f;
    std::uint32_t seed_ = 0;
};

#pragma GCC visibility pop
