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
