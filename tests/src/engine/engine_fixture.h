// Shared pieces of the engine tests: the table that writes a txref::Raw into a map's parameter
// block, the maps built from it, and bitwise comparisons.
#pragma once
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>
#include "src/engine/rows/row_kernel.h"
#include "src/params/map_slots.h"
#include "src/host/tintrix_desc.h"
#include "src/map/tintrix.h"
#include "src/params/tintrix_params.h"
#include "platform/maps/constant_map.h"
#include "platform/render/vector_isa.h"
#include "tests/src/engine/reference_chain.h"
#include "tests/support/test_maps.h"

namespace txtest {

// Pairs a parameter id with a pointer to the member of Raw that holds its value, so a single loop
// can copy all the float fields.
struct FloatParam {
    ParamID id;
    float txref::Raw::*field;
};
// The same for integer fields. On/off switches and channel selectors share this type because Raw
// keeps both as int.
struct IntParam {
    ParamID id;
    int txref::Raw::*field;
};

using R = txref::Raw;
// A field of Raw without a row here or in kIntParams is not written to the block, so the map would
// keep its default while the reference uses the value in Raw. A new parameter therefore needs a
// row.
inline constexpr FloatParam kFloatParams[] = {
    {tx_brightness, &R::brightness},         {tx_contrast, &R::contrast},
    {tx_gamma, &R::gamma},                   {tx_pre_clamp_min, &R::pre_clamp_min},
    {tx_pre_clamp_max, &R::pre_clamp_max},   {tx_hsl_hue_off, &R::hsl_hue_off},
    {tx_hsl_hue_gain, &R::hsl_hue_gain},     {tx_hsl_sat_off, &R::hsl_sat_off},
    {tx_hsl_sat_gain, &R::hsl_sat_gain},     {tx_hsl_light_off, &R::hsl_light_off},
    {tx_hsl_light_gain, &R::hsl_light_gain}, {tx_hsv_hue_off, &R::hsv_hue_off},
    {tx_hsv_hue_gain, &R::hsv_hue_gain},     {tx_hsv_sat_off, &R::hsv_sat_off},
    {tx_hsv_sat_gain, &R::hsv_sat_gain},     {tx_hsv_val_off, &R::hsv_val_off},
    {tx_hsv_val_gain, &R::hsv_val_gain},     {tx_red_off, &R::red_off},
    {tx_red_gain, &R::red_gain},             {tx_green_off, &R::green_off},
    {tx_green_gain, &R::green_gain},         {tx_blue_off, &R::blue_off},
    {tx_blue_gain, &R::blue_gain},           {tx_alpha_off, &R::alpha_off},
    {tx_alpha_gain, &R::alpha_gain},         {tx_post_clamp_min, &R::post_clamp_min},
    {tx_post_clamp_max, &R::post_clamp_max},
};
inline constexpr IntParam kIntParams[] = {
    {tx_pre_on, &R::pre_on},
    {tx_pre_unmultiply, &R::pre_unmultiply},
    {tx_pre_clamp_on, &R::pre_clamp_on},
    {tx_pre_clamp_norm, &R::pre_clamp_norm},
    {tx_pre_invert, &R::pre_invert},
    {tx_pre_mono, &R::pre_mono},
    {tx_hsl_on, &R::hsl_on},
    {tx_hsv_on, &R::hsv_on},
    {tx_rgba_on, &R::rgba_on},
    {tx_red_chan, &R::red_chan},
    {tx_green_chan, &R::green_chan},
    {tx_blue_chan, &R::blue_chan},
    {tx_alpha_chan, &R::alpha_chan},
    {tx_pre_multiply, &R::pre_multiply},
    {tx_post_on, &R::post_on},
    {tx_post_clamp_on, &R::post_clamp_on},
    {tx_post_clamp_norm, &R::post_clamp_norm},
    {tx_post_invert, &R::post_invert},
    {tx_post_mono, &R::post_mono},
    {tx_old_file_mode, &R::old_file_mode},
};

// Writes the values at time 0 and does not prepare the map again; the callers below run Update
// afterwards. The source colour is set by itself because it fits neither table.
inline void WriteRaw(Tintrix& map, const txref::Raw& raw) {
    for (const FloatParam& p : kFloatParams) map.paramBlock->SetValue(p.id, 0, raw.*p.field);
    for (const IntParam& p : kIntParams) map.paramBlock->SetValue(p.id, 0, raw.*p.field);
    map.paramBlock->SetValue(tx_src_color, 0, raw.src_color);
}

// A map owning CountingMaps in the present slots of `slots`; disposed with DeleteMe.
inline Tintrix* MakeMap(const txref::Raw& raw, const txref::Slots& slots, CountingMap* made[kNumSubMaps] = nullptr) {
    auto* map = new Tintrix(FALSE);
    WriteRaw(*map, raw);
    for (int k = 0; k < kNumSubMaps; ++k) {
        // Each map is told its slot number. An absent slot leaves a null in `made`, so a caller
        // that passes the array can index all of its entries.
        CountingMap* m = slots.present[k] ? new CountingMap(slots.colour[k], k) : nullptr;
        if (m) map->SetSubTexmap(k, m);
        if (made) made[k] = m;
    }
    // Update needs an interval to work on, but the result is not used here. The call has to come
    // after the parameters and sub-maps are set, so that the prepared state reflects them.
    Interval iv = FOREVER;
    map->Update(0, iv);
    return map;
}

// The same with the host's own constant-colour maps; `source` receives the map in slot 0, if any.
inline Tintrix* MakeMapOfConstants(const txref::Raw& raw, const txref::Slots& slots, ConstantMap** source) {
    auto* map = new Tintrix(FALSE);
    WriteRaw(*map, raw);
    *source = nullptr;
    // An absent slot 0 leaves `source` null, so callers must test it before use. Unlike the `made`
    // array of MakeMap, the other slots' maps are not reported.
    for (int k = 0; k < kNumSubMaps; ++k) {
        if (!slots.present[k]) continue;
        auto* m = new ConstantMap(slots.colour[k]);
        map->SetSubTexmap(k, m);
        if (k == 0) *source = m;
    }
    Interval iv = FOREVER;
    map->Update(0, iv);
    return map;
}

// The row paths of this processor, widest first.
inline std::vector<RowPath> PathsHere() {
    // The plain path ends each list, so the result is never empty and a loop over it runs at least
    // once. A processor with AVX-512 is taken to have the AVX2 path as well.
    switch (ProcessorVectorIsa()) {
        case VectorIsa::Avx512: return {RowPath::Avx512, RowPath::Avx2, RowPath::Plain};
        case VectorIsa::Avx2: return {RowPath::Avx2, RowPath::Plain};
        case VectorIsa::None: break;
    }
    return {RowPath::Plain};
}

// Lets a test skip a path that PathsHere does not list for this processor.
inline bool HasPath(RowPath path) {
    for (RowPath p : PathsHere())
        if (p == path) return true;
    return false;
}

inline const char* PathName(RowPath path) {
    return path == RowPath::Avx512 ? "AVX-512" : path == RowPath::Avx2 ? "AVX2" : "plain";
}

// Prepares `map` again with the host allowing at most `path`, which the map then keeps; the host's
// limit is lifted again at once, so no other map or test sees it.
inline void PrepareOnPath(Tintrix& map, RowPath path) {
    // The limit only lowers what the map may use. Asking for AVX-512 on a processor that stops at
    // AVX2 leaves the map on AVX2, so check HasPath first when the exact path matters.
    LimitVectorIsaForTesting(path == RowPath::Avx512 ? VectorIsa::Avx512
                             : path == RowPath::Avx2 ? VectorIsa::Avx2
                                                     : VectorIsa::None);
    // Without this the map could count as still valid at time 0, and Update would keep the state
    // prepared for the earlier path.
    map.validity = NEVER;
    Interval iv = FOREVER;
    map.Update(0, iv);
    // AVX-512 is the widest setting, so this amounts to no limit. It must follow Update, which is
    // where the path is chosen.
    LimitVectorIsaForTesting(VectorIsa::Avx512);
}

// Any two NaNs count as equal, whatever their sign or payload. Otherwise the comparison is
// stricter than ==: 0.0f and -0.0f differ, because their bits are 0x00000000 and 0x80000000.
inline bool SameBits(float a, float b) {
    if (std::isnan(a) && std::isnan(b)) return true;
    return std::memcmp(&a, &b, sizeof a) == 0;
}
inline bool SameBits(const AColor& a, const AColor& b) {
    return SameBits(a.r, b.r) && SameBits(a.g, b.g) && SameBits(a.b, b.b) && SameBits(a.a, b.a);
}

// Nine significant digits are enough to tell any two different floats apart, so a mismatch in the
// last bit is visible in a message. For example, 0.1f prints as 0.100000001.
inline std::string Str(float x) {
    std::ostringstream s;
    s.precision(9);
    s << x;
    return s.str();
}
inline std::string Str(const AColor& c) {
    return "(" + Str(c.r) + ", " + Str(c.g) + ", " + Str(c.b) + ", " + Str(c.a) + ")";
}

// Every prepared field and flag of the map against the reference preparation; returns the names
// of the fields that differ.
inline std::string PrepDiff(const EvalState& s, const txref::Prep& p) {
    // Differences pile up in this string instead of stopping at the first, so one failure shows
    // all the fields that are off. An empty result means the two preparations agree.
    std::string out;
    // Compares by bits, so a rounding difference or a zero of the wrong sign is reported.
    auto f = [&](const char* name, float a, float b) {
        if (!SameBits(a, b)) out += std::string(name) + " engine " + Str(a) + " reference " + Str(b) + "; ";
    };
    auto i = [&](const char* name, int a, int b) {
        if (a != b) out += std::string(name) + " engine " + std::to_string(a) + " reference " + std::to_string(b) + "; ";
    };
    // Compares truth and not value: an engine flag of 2 matches a reference of true. The engine's
    // raw number is still printed.
    auto flag = [&](const char* name, int a, bool b) {
        if ((a != 0) != b) out += std::string(name) + " engine " + std::to_string(a) + " reference " + (b ? "1" : "0") + "; ";
    };
    // Serves both the pre and the post stage, with the stage name as prefix, as in
    // "pre.clamp_min". The temporary string behind each c_str() lives until the end of the full
    // call, so the pointer stays valid while the helper uses it.
    auto tone = [&](const char* n, const ToneStage& a, const txref::Tone& b) {
        std::string p_(n);
        flag((p_ + ".invert").c_str(), a.invert, b.invert != 0);
        flag((p_ + ".mono").c_str(), a.mono, b.mono != 0);
        flag((p_ + ".clamp_on").c_str(), a.clamp_on, b.clamp_on != 0);
        flag((p_ + ".clamp_norm").c_str(), a.clamp_norm, b.clamp_norm != 0);
        f((p_ + ".clamp_min").c_str(), a.clamp_min, b.clamp_min);
        f((p_ + ".clamp_max").c_str(), a.clamp_max, b.clamp_max);
        f((p_ + ".norm_base.r").c_str(), a.norm_base.r, b.norm_base.r);
        f((p_ + ".norm_base.g").c_str(), a.norm_base.g, b.norm_base.g);
        f((p_ + ".norm_base.b").c_str(), a.norm_base.b, b.norm_base.b);
        f((p_ + ".norm_base.a").c_str(), a.norm_base.a, b.norm_base.a);
        f((p_ + ".norm_scale").c_str(), a.norm_scale, b.norm_scale);
    };
    // Serves HSL and HSV alike; the lv_ fields hold lightness for the first and value for the
    // second.
    auto hue = [&](const char* n, const HueStage& a, const txref::Hue& b) {
        std::string p_(n);
        flag((p_ + ".on").c_str(), a.on, b.on != 0);
        f((p_ + ".hue_off").c_str(), a.hue_off, b.hue_off);
        f((p_ + ".hue_gain").c_str(), a.hue_gain, b.hue_gain);
        f((p_ + ".sat_off").c_str(), a.sat_off, b.sat_off);
        f((p_ + ".sat_gain").c_str(), a.sat_gain, b.sat_gain);
        f((p_ + ".lv_off").c_str(), a.lv_off, b.lv_off);
        f((p_ + ".lv_gain").c_str(), a.lv_gain, b.lv_gain);
    };
    // Only red, green and blue of the source colour are compared; a difference in its alpha would
    // not be reported.
    f("src_color.r", s.src_color.r, p.src_color.r);
    f("src_color.g", s.src_color.g, p.src_color.g);
    f("src_color.b", s.src_color.b, p.src_color.b);
    flag("pre_on", s.pre_on, p.pre_on != 0);
    f("contrast", s.contrast, p.contrast);
    f("brightness", s.brightness, p.brightness);
    f("gamma", s.gamma, p.gamma);
    tone("pre", s.pre, p.pre);
    tone("post", s.post, p.post);
    flag("pre_unmultiply", s.pre_unmultiply, p.pre_unmultiply != 0);
    flag("pre_multiply", s.pre_multiply, p.pre_multiply != 0);
    hue("hsl", s.hsl, p.hsl);
    hue("hsv", s.hsv, p.hsv);
    flag("rgba_on", s.rgba_on, p.rgba_on != 0);
    f("red_off", s.red_off, p.red_off);
    f("red_gain", s.red_gain, p.red_gain);
    f("green_off", s.green_off, p.green_off);
    f("green_gain", s.green_gain, p.green_gain);
    f("blue_off", s.blue_off, p.blue_off);
    f("blue_gain", s.blue_gain, p.blue_gain);
    f("alpha_off", s.alpha_off, p.alpha_off);
    f("alpha_gain", s.alpha_gain, p.alpha_gain);
    // The channel selectors need the exact integer comparison, because as flags two different
    // nonzero selectors would pass as equal.
    i("red_chan", s.red_chan, p.red_chan);
    i("green_chan", s.green_chan, p.green_chan);
    i("blue_chan", s.blue_chan, p.blue_chan);
    i("alpha_chan", s.alpha_chan, p.alpha_chan);
    flag("post_on", s.post_on, p.post_on != 0);
    flag("old_file_mode", s.old_file_mode, p.old_file_mode != 0);
    // From here on the flags are not in the parameter tables above but are worked out during
    // preparation, so a mismatch points to the decision to run a stage and not to a copied value.
    flag("pre_active", s.pre_active, p.pre_active);
    flag("hsl_active", s.hsl_active, p.hsl_active);
    flag("hsv_active", s.hsv_active, p.hsv_active);
    flag("rgba_active", s.rgba_active, p.rgba_active);
    flag("post_active", s.post_active, p.post_active);
    flag("bc_active", s.bc_active, p.bc_active);
    flag("gamma_active", s.gamma_active, p.gamma_active);
    flag("hsl_changes", s.hsl_changes, p.hsl_changes);
    flag("hsl_needed", s.hsl_needed, p.hsl_needed);
    flag("hsv_changes", s.hsv_changes, p.hsv_changes);
    flag("hsv_needed", s.hsv_needed, p.hsv_needed);
    return out;
}

}  // namespace txtest
