// The nineteen sub-map slots of a Tintrix map, as the MAP rows of the parameter table give them:
// each slot's number, its name, and what the map in it modulates. Slot k is the map's reference k + 1.
#pragma once
#include <array>
#include <cstddef>
#include "src/params/param_table.h"

#define TX_SKIP(...)
#define TX_SLOT_ENUM(stem, STEM, id, slot, name, role, flags) slot_##stem = slot,
enum SubMapSlot : int { TX_PARAMETERS(TX_SKIP, TX_SKIP, TX_SKIP, TX_SKIP, TX_SLOT_ENUM, TX_SKIP) };
#undef TX_SLOT_ENUM

#define TX_SLOT_COUNT(...) +1
constexpr int kNumSubMaps = 0 TX_PARAMETERS(TX_SKIP, TX_SKIP, TX_SKIP, TX_SKIP, TX_SLOT_COUNT, TX_SKIP);
#undef TX_SLOT_COUNT

// The five maps of a hue stage, in the order the stage evaluates them: hue gain, saturation gain and
// offset, lightness or value gain and offset. A map in any of them makes the stage a change.
struct HueStageSlots {
    SubMapSlot hueGain, satGain, satOff, lvGain, lvOff;
};

// What each slot's map stands in for: the source, a hue stage's value, or an offset or gain of the
// channel mapping (red, green, blue, alpha). A MAP row's role is its place here.
struct ModulationSlots {
    SubMapSlot source;
    HueStageSlots hsl, hsv;
    SubMapSlot rgbaOff[4], rgbaGain[4];
};

namespace map_slots_detail {

constexpr SubMapSlot kUnset = static_cast<SubMapSlot>(-1);

constexpr ModulationSlots Roles() {
    ModulationSlots m{kUnset, {kUnset, kUnset, kUnset, kUnset, kUnset}, {kUnset, kUnset, kUnset, kUnset, kUnset},
                      {kUnset, kUnset, kUnset, kUnset}, {kUnset, kUnset, kUnset, kUnset}};
#define TX_SLOT_ROLE(stem, STEM, id, slot, name, role, flags) m.role = slot_##stem;
    TX_PARAMETERS(TX_SKIP, TX_SKIP, TX_SKIP, TX_SKIP, TX_SLOT_ROLE, TX_SKIP)
#undef TX_SLOT_ROLE
    return m;
}

constexpr std::array<const char*, kNumSubMaps> Names() {
    std::array<const char*, kNumSubMaps> names{};
#define TX_SLOT_NAME(stem, STEM, id, slot, name, role, flags) names[slot] = name;
    TX_PARAMETERS(TX_SKIP, TX_SKIP, TX_SKIP, TX_SKIP, TX_SLOT_NAME, TX_SKIP)
#undef TX_SLOT_NAME
    return names;
}

// Every slot from 0 to kNumSubMaps - 1 on exactly one row, and every role taken.
constexpr bool SlotsComplete() {
    int seen[kNumSubMaps] = {};
#define TX_SLOT_SEEN(stem, STEM, id, slot, name, role, flags) \
    if (slot < 0 || slot >= kNumSubMaps || seen[slot]++) return false;
    TX_PARAMETERS(TX_SKIP, TX_SKIP, TX_SKIP, TX_SKIP, TX_SLOT_SEEN, TX_SKIP)
#undef TX_SLOT_SEEN
    const ModulationSlots m = Roles();
    const HueStageSlots stages[] = {m.hsl, m.hsv};
    if (m.source == kUnset) return false;
    for (const HueStageSlots& h : stages)
        for (SubMapSlot s : {h.hueGain, h.satGain, h.satOff, h.lvGain, h.lvOff})
            if (s == kUnset) return false;
    for (int c = 0; c < 4; ++c)
        if (m.rgbaOff[c] == kUnset || m.rgbaGain[c] == kUnset) return false;
    return true;
}

}  // namespace map_slots_detail

#undef TX_SKIP

static_assert(map_slots_detail::SlotsComplete(), "the MAP rows must number the slots 0 to 18 once each and fill every role");

inline constexpr ModulationSlots kModulationSlots = map_slots_detail::Roles();
inline constexpr HueStageSlots kHslSlots = kModulationSlots.hsl;
inline constexpr HueStageSlots kHsvSlots = kModulationSlots.hsv;
// "TX Source", "TX HSV SatO", ...: each slot's name, by slot.
inline constexpr std::array<const char*, kNumSubMaps> kSlotNames = map_slots_detail::Names();
