// The nineteen sub-map slots of a Tintrix map. Slot k is the map's reference k + 1.
#pragma once

enum SubMapSlot : int {
    slot_src = 0,
    slot_hsv_sat_off = 1,
    slot_hsv_val_off = 2,
    slot_hsv_hue_gain = 3,
    slot_hsv_sat_gain = 4,
    slot_hsv_val_gain = 5,
    slot_red_off = 6,
    slot_green_off = 7,
    slot_blue_off = 8,
    slot_red_gain = 9,
    slot_green_gain = 10,
    slot_blue_gain = 11,
    slot_alpha_off = 12,
    slot_alpha_gain = 13,
    slot_hsl_sat_off = 14,
    slot_hsl_light_off = 15,
    slot_hsl_hue_gain = 16,
    slot_hsl_sat_gain = 17,
    slot_hsl_light_gain = 18,
};

constexpr int kNumSubMaps = 19;

// The five maps of a hue stage, in the order the stage evaluates them: hue gain, saturation gain and
// offset, lightness or value gain and offset. A map in any of them makes the stage a change.
struct HueStageSlots {
    SubMapSlot hueGain, satGain, satOff, lvGain, lvOff;
};
inline constexpr HueStageSlots kHslSlots{slot_hsl_hue_gain, slot_hsl_sat_gain, slot_hsl_sat_off,
                                         slot_hsl_light_gain, slot_hsl_light_off};
inline constexpr HueStageSlots kHsvSlots{slot_hsv_hue_gain, slot_hsv_sat_gain, slot_hsv_sat_off, slot_hsv_val_gain,
                                         slot_hsv_val_off};
