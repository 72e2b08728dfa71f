/*
 * Lists the stored values of a parameter block that break their declared limits, one message for
 * each, and changes nothing. OutOfRangeValues walks the block and OutsideRange judges each value,
 * with an empty text meaning that it passes.
 */
#include "app/host/scenes/scene_check.h"

#include "app/host/numbers.h"

namespace {

// The text of a value outside `def`'s range, or empty when it lies inside.
std::string OutsideRange(const ParamDef& def, const PB2Value& v) {
    switch (def.type) {
        case TYPE_FLOAT:
            // Both limits are allowed values. A NaN fails both comparisons, so it is reported
            // whenever a range is declared.
            if (!def.has_range || (v.f >= def.range_low.f && v.f <= def.range_high.f)) return {};
            return FormatFloat(v.f) + " is outside its range " + FormatFloat(def.range_low.f) + " to " +
                   FormatFloat(def.range_high.f);
        case TYPE_INT:
            if (!def.has_range || (v.i >= def.range_low.i && v.i <= def.range_high.i)) return {};
            return std::to_string(v.i) + " is outside its range " + std::to_string(def.range_low.i) + " to " +
                   std::to_string(def.range_high.i);
        case TYPE_BOOL:
            if (v.i == 0 || v.i == 1) return {};
            return std::to_string(v.i) + " is not a boolean (0 or 1)";
        default:
            return {};
    }
}

}  // namespace

std::vector<std::string> OutOfRangeValues(IParamBlock2& pb) {
    std::vector<std::string> found;
    ParamBlockDesc2& desc = *pb.GetDesc();
    for (int i = 0; i < desc.Count(); ++i) {
        const ParamDef& def = desc.paramdefs(i);
        const auto& keys = pb.GetKeys(def.id);
        // The constant is checked only when there are no keys; otherwise each key is checked by
        // itself, so one parameter can give several messages.
        if (keys.empty()) {
            std::string why = OutsideRange(def, pb.GetConstant(def.id));
            if (!why.empty()) found.push_back(def.int_name + " = " + why);
        }
        for (const ParamKey& k : keys) {
            // Key times are in ticks: at 160 ticks a frame, a key at tick 240 is reported at frame
            // 1.5.
            std::string why = OutsideRange(def, k.v);
            if (!why.empty())
                found.push_back(def.int_name + " key at frame " + FormatFloat(static_cast<float>(k.t) / TICKS_PER_FRAME) +
                                " = " + why);
        }
    }
    return found;
}
