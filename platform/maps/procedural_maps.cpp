/*
 * Computes checker, gradient and noise colours from a sample's UV, and copies, saves and loads the
 * settings behind them. Checker and noise scale the coordinate and split it with Cell into a
 * lattice index and a position inside the cell; noise then hashes the four surrounding lattice
 * points and blends them. Evaluation only reads the settings. Each Load checks what it read before
 * changing the map, and must read values in the order Save wrote them.
 */
#include "platform/maps/procedural_maps.h"

#include <cmath>

#include "platform/maps/map_io.h"

namespace {

// Lattice index of a coordinate, kept inside a range where the conversion to an integer is defined;
// `frac` receives the position inside the cell. Non-finite coordinates count as 0.
std::int64_t Cell(double x, double& frac) {
    if (!std::isfinite(x)) x = 0.0;
    constexpr double kLimit = 4.0e18;
    // A 64-bit integer ends near 9.22e18. Stopping at 4.0e18 also leaves room for the sums made
    // from the result: the checker adds two indices, at most 8.0e18, and the noise adds 1.
    if (x > kLimit) x = kLimit;
    if (x < -kLimit) x = -kLimit;
    // Floor, not truncation, keeps cells the same width across zero: -0.25 gives cell -1 and
    // position 0.75, where truncation would put it in cell 0.
    const double f = std::floor(x);
    frac = x - f;
    return static_cast<std::int64_t>(f);
}

// The finalizer of MurmurHash3: every input bit moves every output bit.
inline std::uint32_t Mix(std::uint32_t h) {
    h ^= h >> 16;
    h *= 0x85EBCA6Bu;
    h ^= h >> 13;
    h *= 0xC2B2AE35u;
    h ^= h >> 16;
    return h;
}

// A value in 0..1 for a lattice point, exact in single precision (24 bits).
inline float LatticeValue(std::int64_t x, std::int64_t y, std::uint32_t seed) {
    // Seed, y and x are mixed in one after the other, so swapping x and y leads to a different
    // hash chain. Only the low 32 bits of an index count, so the pattern repeats after 2^32 cells.
    // The top 24 bits become the value: h = 0x80000000 gives 8388608 / 16777216 = 0.5.
    std::uint32_t h = Mix(seed ^ 0x9E3779B9u);
    h = Mix(h ^ static_cast<std::uint32_t>(static_cast<std::uint64_t>(y)));
    h = Mix(h ^ static_cast<std::uint32_t>(static_cast<std::uint64_t>(x)));
    return static_cast<float>(h >> 8) * (1.0f / 16777216.0f);
}

inline float Lerp(float a, float b, float t) { return a + (b - a) * t; }

// Maps 0 to 0, 0.5 to 0.5 and 1 to 1 with zero slope at both ends, so neighbouring noise cells
// join without a crease.
inline float Smooth(float t) { return t * t * (3.0f - 2.0f * t); }

inline float Clamp01(float x) { return x < 0.0f ? 0.0f : (x > 1.0f ? 1.0f : x); }

}  // namespace

bool CheckerMap::SetChecks(int n) {
    if (n < 1 || n > kMaxChecks) return false;
    checks_ = n;
    return true;
}

AColor CheckerMap::EvalColor(ShadeContext& sc) {
    const Point3 uvw = sc.UVW();
    double fu = 0.0, fv = 0.0;
    const std::int64_t iu = Cell(static_cast<double>(uvw.x) * checks_, fu);
    const std::int64_t iv = Cell(static_cast<double>(uvw.y) * checks_, fv);
    // The parity of the sum alternates the colours along both axes. With 2 checks, (0.6, 0.2)
    // falls in cell (1, 0), an odd sum, and gets the second colour. The low bit is also right for
    // negative sums: -1 & 1 is 1.
    return ((iu + iv) & 1) == 0 ? color1_ : color2_;
}

ReferenceTarget* CheckerMap::Clone(RemapDir& remap) {
    auto* m = new CheckerMap();
    m->checks_ = checks_;
    m->color1_ = color1_;
    m->color2_ = color2_;
    BaseClone(this, m, remap);
    return m;
}

AColor GradientMap::EvalColor(ShadeContext& sc) {
    const Point3 uvw = sc.UVW();
    float t = axis_ == kAlongV ? uvw.y : uvw.x;
    // Clamp01 would let NaN through, because both of its comparisons are false for it.
    t = std::isnan(t) ? 0.0f : Clamp01(t);
    return AColor(t, t, t, 1.0f);
}

ReferenceTarget* GradientMap::Clone(RemapDir& remap) {
    auto* m = new GradientMap();
    m->axis_ = axis_;
    BaseClone(this, m, remap);
    return m;
}

bool NoiseMap::SetScale(float s) {
    // The negated comparisons also turn away NaN, which fails every ordered comparison.
    if (!(s > 0.0f) || !(s <= kMaxScale)) return false;
    scale_ = s;
    return true;
}

float NoiseMap::Value(float u, float v) const {
    double fx = 0.0, fy = 0.0;
    const std::int64_t ix = Cell(static_cast<double>(u) * scale_, fx);
    const std::int64_t iy = Cell(static_cast<double>(v) * scale_, fy);
    const float sx = Smooth(static_cast<float>(fx));
    const float sy = Smooth(static_cast<float>(fy));
    const float v00 = LatticeValue(ix, iy, seed_);
    const float v10 = LatticeValue(ix + 1, iy, seed_);
    const float v01 = LatticeValue(ix, iy + 1, seed_);
    const float v11 = LatticeValue(ix + 1, iy + 1, seed_);
    return Clamp01(Lerp(Lerp(v00, v10, sx), Lerp(v01, v11, sx), sy));
}

AColor NoiseMap::EvalColor(ShadeContext& sc) {
    const Point3 uvw = sc.UVW();
    const float n = Value(uvw.x, uvw.y);
    return AColor(n, n, n, 1.0f);
}

ReferenceTarget* NoiseMap::Clone(RemapDir& remap) {
    auto* m = new NoiseMap();
    m->scale_ = scale_;
    m->seed_ = seed_;
    BaseClone(this, m, remap);
    return m;
}

IOResult CheckerMap::Save(ISave* isave) {
    return SaveHostMap(this, isave, [this](ISave* s) {
        IOResult r;
        if ((r = WriteU32(s, static_cast<std::uint32_t>(checks_))) != IO_OK) return r;
        if ((r = WriteAColor(s, color1_)) != IO_OK) return r;
        return WriteAColor(s, color2_);
    });
}

IOResult CheckerMap::Load(ILoad* iload) {
    return LoadHostMap(this, iload, [this](ILoad* l) {
        std::uint32_t n = 0;
        AColor c1, c2;
        IOResult r;
        if ((r = ReadU32(l, n)) != IO_OK) return r;
        if ((r = ReadAColor(l, c1)) != IO_OK) return r;
        if ((r = ReadAColor(l, c2)) != IO_OK) return r;
        // Checked while still unsigned, so a huge stored count cannot turn negative in the
        // conversion to int.
        if (n < 1 || n > static_cast<std::uint32_t>(kMaxChecks)) return IO_ERROR;
        checks_ = static_cast<int>(n);
        color1_ = c1;
        color2_ = c2;
        return IO_OK;
    });
}

// The enum's numbers go into the scene file, so changing them would alter the meaning of saved
// scenes.
IOResult GradientMap::Save(ISave* isave) {
    return SaveHostMap(this, isave, [this](ISave* s) { return WriteU32(s, static_cast<std::uint32_t>(axis_)); });
}

IOResult GradientMap::Load(ILoad* iload) {
    return LoadHostMap(this, iload, [this](ILoad* l) {
        std::uint32_t a = 0;
        IOResult r = ReadU32(l, a);
        if (r != IO_OK) return r;
        // SetAxis turns an unknown axis into U; a stored one fails the load instead.
        if (a != kAlongU && a != kAlongV) return IO_ERROR;
        axis_ = static_cast<Axis>(a);
        return IO_OK;
    });
}

IOResult NoiseMap::Save(ISave* isave) {
    return SaveHostMap(this, isave, [this](ISave* s) {
        IOResult r;
        if ((r = WriteF32(s, scale_)) != IO_OK) return r;
        return WriteU32(s, seed_);
    });
}

IOResult NoiseMap::Load(ILoad* iload) {
    return LoadHostMap(this, iload, [this](ILoad* l) {
        float scale = 0.0f;
        std::uint32_t seed = 0;
        IOResult r;
        if ((r = ReadF32(l, scale)) != IO_OK) return r;
        if ((r = ReadU32(l, seed)) != IO_OK) return r;
        // SetScale applies the same limits as for a caller and changes nothing when it refuses;
        // the seed is stored only after it succeeds.
        if (!SetScale(scale)) return IO_ERROR;
        seed_ = seed;
        return IO_OK;
    });
}
