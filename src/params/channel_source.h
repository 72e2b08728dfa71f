// What a channel selector (red_chan, green_chan, blue_chan, alpha_chan) picks: the value of one of
// these sixteen sources becomes that output channel of the channel mapping. The value is the index,
// stored in the block and listed in this order in the rollout.
#pragma once

enum ChannelSource : int {
    chan_red = 0,            // the working colour's red as it leaves the HSV stage
    chan_green = 1,          // ... its green
    chan_blue = 2,           // ... its blue
    chan_alpha = 3,          // ... its alpha: 1 once an HSL or HSV adjustment has run
    chan_intensity = 4,      // ... its intensity, ((r + g) + b) / 3
    chan_in_red = 5,         // the source colour as it came in, before any stage: red
    chan_in_green = 6,       // ... green
    chan_in_blue = 7,        // ... blue
    chan_in_alpha = 8,       // ... alpha; the alpha selector's default, which gives back the source's
                             // alpha after an adjustment has made the colour opaque
    chan_in_intensity = 9,   // ... intensity
    chan_hsl_hue = 10,       // HSL hue in turns (0..1), as the HSL stage left it (adjusted if it ran),
                             // of the colour that left the pre-process
    chan_hsl_sat = 11,       // ... HSL saturation
    chan_hsl_light = 12,     // ... HSL lightness
    chan_hsv_hue = 13,       // HSV hue in turns, as the HSV stage left it, of the colour that left the
                             // HSL stage
    chan_hsv_sat = 14,       // ... HSV saturation
    chan_hsv_val = 15,       // ... HSV value
};

constexpr int kChannelSourceCount = 16;
constexpr ChannelSource kFirstChannelSource = chan_red;
constexpr ChannelSource kLastChannelSource = chan_hsv_val;
