/*
 * Keeps the explanatory texts for the map's parameters and channel sources in two constant tables,
 * and hands them out whole or one at a time. The whole-table functions return views of the arrays
 * and the lookups walk those same arrays, so a listing and a single lookup give the same text. The
 * entries are compile-time constants: no setup call is needed, nothing is allocated, and returned
 * views and pointers stay valid for as long as the program's static data does. Order carries
 * meaning for a reader of a whole table, while a lookup depends only on the key, which must match
 * letter for letter.
 */
#include "app/host/scenes/param_descriptions.h"

#include <iterator>

namespace {

// In block order. Values are in the block's units: percent (100 is a gain of one), degrees, or
// colour-component values.
constexpr ParameterDescription kDescriptions[] = {
    {"src_color", "The source colour used when src_tex is empty; its alpha is always 1."},
    {"pre_on", "Switches the RGB pre-process on: un-multiply, mono, gamma, brightness and contrast (with invert) and clamp, in that order."},
    {"brightness", "Added to every channel, alpha included, after contrast, in percent: 10 lifts each channel by 0.1."},
    {"contrast", "Scales every channel, alpha included, about 0.5, in percent: 100 leaves it, 200 doubles the distance from mid-grey, 0 makes everything 0.5."},
    {"gamma", "Raises every channel, alpha included, to this power: above 1 darkens the mid-tones (2.2 turns 0.5 into 0.22), below 1 lightens them; a negative channel with a fractional gamma becomes NaN."},
    {"pre_unmultiply", "Divides red, green and blue by alpha before anything else (skipped where alpha is 0), to undo premultiplied colour."},
    {"pre_clamp_on", "Clamps every channel, alpha included, to pre_clamp_min..pre_clamp_max after brightness and contrast."},
    {"pre_clamp_min", "The lower limit of the pre-process clamp, in colour values; swapped with the upper one when it is larger."},
    {"pre_clamp_max", "The upper limit of the pre-process clamp, in colour values (1 is full intensity)."},
    {"pre_clamp_norm", "With the clamp on, stretches the clamp range onto 0..1 after clamping, alpha included."},
    {"pre_invert", "Inverts every channel, alpha included (x becomes 1 - x at contrast 100), by negating the contrast."},
    {"pre_mono", "Sets red, green and blue to the mean of the incoming source colour (taken before un-multiply); alpha is kept."},
    {"hsl_on", "Switches the HSL adjustment on; when it runs, the colour is rebuilt from hue, saturation and lightness and its alpha becomes 1."},
    {"hsl_hue_off", "Turns the HSL hue by this many degrees (360 is a full turn)."},
    {"hsl_hue_gain", "Another turn of the HSL hue, in degrees, added to the offset; unlike the offset it can be scaled by hsl_hue_gain_tex. 0 leaves the hue."},
    {"hsl_sat_off", "Added to the HSL saturation after its gain, in percent of full saturation."},
    {"hsl_sat_gain", "Multiplies the HSL saturation, in percent: 0 gives a grey of the colour's lightness, 100 leaves it."},
    {"hsl_light_off", "Added to the HSL lightness after its gain, in percent of full lightness."},
    {"hsl_light_gain", "Multiplies the HSL lightness, in percent: 100 leaves it."},
    {"hsv_on", "Switches the HSV adjustment on, after the HSL one; when it runs, the colour is rebuilt from hue, saturation and value and its alpha becomes 1."},
    {"hsv_hue_off", "Turns the HSV hue by this many degrees (360 is a full turn)."},
    {"hsv_hue_gain", "Another turn of the HSV hue, in degrees, added to the offset; unlike the offset it can be scaled by hsv_hue_gain_tex. 0 leaves the hue."},
    {"hsv_sat_off", "Added to the HSV saturation after its gain, in percent of full saturation."},
    {"hsv_sat_gain", "Multiplies the HSV saturation, in percent: 0 gives a grey of the colour's value, 100 leaves it."},
    {"hsv_val_off", "Added to the HSV value after its gain, in percent of full value."},
    {"hsv_val_gain", "Multiplies the HSV value, in percent: 100 leaves it."},
    {"rgba_on", "Switches the channel mapping on: each output channel is picked from a channel source, then given its gain and offset."},
    {"red_off", "Added to the new red after its gain, in percent: 10 adds 0.1."},
    {"red_gain", "Multiplies the source that red_chan picks, in percent: 100 leaves it."},
    {"green_off", "Added to the new green after its gain, in percent: 10 adds 0.1."},
    {"green_gain", "Multiplies the source that green_chan picks, in percent: 100 leaves it."},
    {"blue_off", "Added to the new blue after its gain, in percent: 10 adds 0.1."},
    {"blue_gain", "Multiplies the source that blue_chan picks, in percent: 100 leaves it."},
    {"alpha_off", "Added to the new alpha after its gain, in percent: 10 adds 0.1."},
    {"alpha_gain", "Multiplies the source that alpha_chan picks, in percent: 100 leaves it."},
    {"red_chan", "Which channel source becomes the new red (an index of the channel sources; 16 reads as 15)."},
    {"green_chan", "Which channel source becomes the new green (an index of the channel sources; 16 reads as 15)."},
    {"blue_chan", "Which channel source becomes the new blue (an index of the channel sources; 16 reads as 15)."},
    {"alpha_chan", "Which channel source becomes the new alpha (an index of the channel sources; 16 reads as 15). The default, In Alpha, restores the source's alpha after an HSL or HSV adjustment."},
    {"", "An unnamed switch with no control that nothing reads; it only gives the twentieth value of an old scene a place to land."},
    {"pre_multiply", "At the end of the channel mapping, multiplies red, green and blue by the new alpha."},
    {"post_on", "Switches the RGB post-process on: mono, invert and clamp of the final colour, in that order."},
    {"post_clamp_on", "Clamps every channel, alpha included, to post_clamp_min..post_clamp_max after mono and invert."},
    {"post_clamp_min", "The lower limit of the post-process clamp, in colour values; swapped with the upper one when it is larger."},
    {"post_clamp_max", "The upper limit of the post-process clamp, in colour values (1 is full intensity)."},
    {"post_clamp_norm", "With the clamp on, stretches the clamp range onto 0..1 after clamping, alpha included."},
    {"post_invert", "Inverts red, green and blue (x becomes 1 - x); unlike pre_invert it leaves alpha alone."},
    {"post_mono", "Sets red, green and blue to their mean at that point; alpha is kept."},
    {"old_file_mode", "Replays the old 8-bit HSV evaluation instead of the five stages, as scenes saved without a version do: results fall on multiples of 1/256, and gamma, the clamps, the HSL adjustment, the alpha mapping and the post-process have no effect."},
    {"src_tex", "The map whose colour is corrected; when empty, src_color is."},
    {"hsv_sat_off_tex", "A map whose intensity at each sample multiplies hsv_sat_off; empty counts as 1."},
    {"hsv_val_off_tex", "A map whose intensity at each sample multiplies hsv_val_off; empty counts as 1."},
    {"hsv_hue_gain_tex", "A map whose intensity at each sample multiplies hsv_hue_gain: a value of 0.5 turns the hue half as far; empty counts as 1."},
    {"hsv_sat_gain_tex", "A map whose intensity at each sample multiplies hsv_sat_gain; empty counts as 1."},
    {"hsv_val_gain_tex", "A map whose intensity at each sample multiplies hsv_val_gain; empty counts as 1."},
    {"hsl_sat_off_tex", "A map whose intensity at each sample multiplies hsl_sat_off; empty counts as 1."},
    {"hsl_light_off_tex", "A map whose intensity at each sample multiplies hsl_light_off; empty counts as 1."},
    {"hsl_hue_gain_tex", "A map whose intensity at each sample multiplies hsl_hue_gain: a value of 0.5 turns the hue half as far; empty counts as 1."},
    {"hsl_sat_gain_tex", "A map whose intensity at each sample multiplies hsl_sat_gain; empty counts as 1."},
    {"hsl_light_gain_tex", "A map whose intensity at each sample multiplies hsl_light_gain; empty counts as 1."},
    {"red_off_tex", "A map whose intensity at each sample multiplies red_off; empty counts as 1."},
    {"green_off_tex", "A map whose intensity at each sample multiplies green_off; empty counts as 1."},
    {"blue_off_tex", "A map whose intensity at each sample multiplies blue_off; empty counts as 1."},
    {"alpha_off_tex", "A map whose intensity at each sample multiplies alpha_off; empty counts as 1."},
    {"red_gain_tex", "A map whose intensity at each sample multiplies red_gain; empty counts as 1."},
    {"green_gain_tex", "A map whose intensity at each sample multiplies green_gain; empty counts as 1."},
    {"blue_gain_tex", "A map whose intensity at each sample multiplies blue_gain; empty counts as 1."},
    {"alpha_gain_tex", "A map whose intensity at each sample multiplies alpha_gain; empty counts as 1."},
};

// Keyed by the item the rollout's channel selectors show for the source (the module's own name
// for it), in index order.
constexpr ChannelSourceDescription kChannelSources[] = {
    {"Red", "The red of the colour after the HSL and HSV adjustments."},
    {"Green", "The green of the colour after the HSL and HSV adjustments."},
    {"Blue", "The blue of the colour after the HSL and HSV adjustments."},
    {"Alpha", "The alpha of the colour after the adjustments (1 when an HSL or HSV adjustment ran)."},
    {"Intens", "The mean of red, green and blue after the adjustments."},
    {"In Red", "The red of the source as it came in, before any stage."},
    {"In Green", "The green of the source as it came in, before any stage."},
    {"In Blue", "The blue of the source as it came in, before any stage."},
    {"In Alpha", "The alpha of the source as it came in, before any stage."},
    {"In Intens", "The mean of the incoming source's red, green and blue."},
    {"HSL Hue", "The HSL hue after the HSL adjustment, in turns from 0 to 1."},
    {"HSL Sat", "The HSL saturation after the HSL adjustment."},
    {"HSL Lum", "The HSL lightness after the HSL adjustment."},
    {"HSV Hue", "The HSV hue after the HSV adjustment, in turns from 0 to 1."},
    {"HSV Sat", "The HSV saturation after the HSV adjustment."},
    {"HSV Val", "The HSV value after the HSV adjustment."},
};

}  // namespace

// The span points straight at the static array, so the call copies nothing and the caller has
// nothing to free. Its order is the order in which the entries are written above: index 0 is
// src_color, 1 is pre_on, 2 is brightness. A new entry therefore belongs at its parameter's place
// in the block, not at the end, or a listing made from this span no longer follows the block.
std::span<const ParameterDescription> ParameterDescriptions() { return kDescriptions; }

// Finds the text by comparing whole names, length and letter case included: "gamma" is found,
// "Gamma" is not, and "red_gain" does not stop at "red_gain_tex" or the other way round. The
// argument is only read during the call, so a view of a temporary string will do; the result
// points to a string literal in the table and never into the argument. A parameter renamed in its
// block needs its key renamed here too, since the two are tied by this text alone.
const char* DescribeParameter(std::string_view scriptingName) {
    // A linear scan from the top that returns at the first match: "brightness" is compared with
    // src_color and pre_on, then found as the third entry. If a name were entered twice, the later
    // text could never be reached from here, though it would still appear in the span from
    // ParameterDescriptions.
    for (const ParameterDescription& d : kDescriptions)
        if (d.name == scriptingName) return d.text;
    // Null means that no entry has this name, which is different from an entry whose text is
    // empty. Callers must test for it before making a std::string of the result, because
    // constructing one from a null pointer is undefined behaviour.
    return nullptr;
}

// Position is the meaning here: an entry's index is the selector value that picks this source, so
// 0 is Red, 8 is In Alpha and 15, the last, is HSV Val. Inserting or moving an entry would shift
// the value of each one after it. A selector can also hold 16, which reads as 15; the span has no
// element 16, so a caller that indexes it with a raw value has to bring that value down to the
// last index first.
std::span<const ChannelSourceDescription> ChannelSourceDescriptions() { return kChannelSources; }

// The key is the label shown in the selector's list, not the selector's number. DescribeParameters
// passes in the items it reads from an open rollout, so each key must equal the module's own
// wording, spaces and abbreviations included: "HSL Lum" is found, "HSL Lightness" is not. Looking
// up by label keeps the right text beside an item even if the rollout's order differs from this
// table's.
const char* DescribeChannelSource(std::string_view rolloutItem) {
    // Whole labels are compared, so the similar ones stay apart: "Alpha" passes Red, Green and
    // Blue and matches at index 3, while "In Alpha" goes on to index 8.
    for (const ChannelSourceDescription& d : kChannelSources)
        if (d.item == rolloutItem) return d.text;
    // An item that the module lists but this table lacks ends here; as with DescribeParameter, the
    // caller must handle null before treating the result as text.
    return nullptr;
}
