// What a channel selector (red_chan, green_chan, blue_chan, alpha_chan) picks: the value of one of
// these sixteen sources becomes that output channel of the channel mapping. The value is the index,
// stored in the block and listed in this order in the rollout.
//
// Every source is one row, in index order: the enum below and the rollout's lists expand from here.
//   SOURCE(stem, rollout item)   chan_<stem> is the source's value; `rollout item` is its text in the
//                                selectors' combo boxes
#pragma once

#define TX_CHANNEL_SOURCES(SOURCE)                                                                   \
    /* the working colour as it leaves the HSV stage: its red, green, blue */                      \
    SOURCE(red,           "Red")                                                                   \
    SOURCE(green,         "Green")                                                                 \
    SOURCE(blue,          "Blue")                                                                  \
    /* ... its alpha: 1 once an HSL or HSV adjustment has run */                                   \
    SOURCE(alpha,         "Alpha")                                                                 \
    /* ... its intensity, ((r + g) + b) / 3 */                                                     \
    SOURCE(intensity,     "Intens")                                                                \
    /* the source colour as it came in, before any stage: red, green, blue */                     \
    SOURCE(in_red,        "In Red")                                                                \
    SOURCE(in_green,      "In Green")                                                              \
    SOURCE(in_blue,       "In Blue")                                                               \
    /* ... alpha; the alpha selector's default, which gives back the source's alpha after an */   \
    /* adjustment has made the colour opaque */                                                    \
    SOURCE(in_alpha,      "In Alpha")                                                              \
    SOURCE(in_intensity,  "In Intens")                                                             \
    /* HSL hue in turns (0..1), saturation, lightness, as the HSL stage left them (adjusted if */  \
    /* it ran), of the colour that left the pre-process */                                         \
    SOURCE(hsl_hue,       "HSL Hue")                                                               \
    SOURCE(hsl_sat,       "HSL Sat")                                                               \
    SOURCE(hsl_light,     "HSL Lum")                                                               \
    /* HSV hue in turns, saturation, value, as the HSV stage left them, of the colour that left */ \
    /* the HSL stage */                                                                            \
    SOURCE(hsv_hue,       "HSV Hue")                                                               \
    SOURCE(hsv_sat,       "HSV Sat")                                                               \
    SOURCE(hsv_val,       "HSV Val")

#define TX_CHANNEL_ENUM(stem, item) chan_##stem,
enum ChannelSource : int { TX_CHANNEL_SOURCES(TX_CHANNEL_ENUM) };
#undef TX_CHANNEL_ENUM

#define TX_CHANNEL_COUNT(stem, item) +1
constexpr int kChannelSourceCount = 0 TX_CHANNEL_SOURCES(TX_CHANNEL_COUNT);
#undef TX_CHANNEL_COUNT

constexpr ChannelSource kFirstChannelSource = chan_red;
constexpr ChannelSource kLastChannelSource = static_cast<ChannelSource>(kChannelSourceCount - 1);

// The values the blocks of every version have stored: a renumbering would change old scenes.
static_assert(chan_red == 0 && chan_in_red == 5 && chan_hsl_hue == 10 && chan_hsv_val == 15 &&
              kChannelSourceCount == 16);
