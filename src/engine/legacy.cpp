// The legacy evaluation of old-file mode: the source quantised to 8 bits, adjusted on the host's
// integer HSV scale, channel-selected and graded in 8-bit units. Kept exactly, quirks included, so
// that scenes from earlier versions keep their look.
#include "src/engine/legacy.h"

#include "src/engine/float_to_int.h"
#include "src/engine/modulation.h"
#include "src/params/channel_source.h"

namespace {

// "TX", drawn black into the material editor's sample of a map in old-file mode without a source
// map, so that the mode can be seen at a glance. Row 0 is the top row.
constexpr int kMarkColumns = 11;
constexpr int kMarkRows = 7;
constexpr int kMark[kMarkRows * kMarkColumns] = {
    1, 1, 1, 1, 1, 0, 1, 0, 0, 0, 1,
    0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1,
    0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 0,
    0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0,
    0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 0,
    0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1,
    0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1,
};

inline int PackChannel(float x) { return TruncToInt(static_cast<double>(x * 255.0f) + 0.5) & 0xFF; }

// The old evaluation knew only the first three channel sources; any other selection gives byte 0.
inline int SelectByte(int chan, int R, int G, int B) {
    switch (chan) {
        case chan_red: return R;
        case chan_green: return G;
        case chan_blue: return B;
        default: return 0;
    }
}

// Brightness, contrast, gain and offset in 8-bit units, as the earlier versions computed them. The
// contrast pivots about byte 127 (not 127.5, the middle of 0..255) and the brightness is a fraction of
// 255; the scaling back to 0..1 divides by 256 (0.00390625), not 255, so a white byte of 255 comes out
// as 0.99609375. Both are kept for the look of the old scenes, and so is the order of operations.
inline float Grade(int n, const EvalState& s, float gain, float offset) {
    return ((static_cast<float>(n - 127) * s.contrast + s.brightness * 255.0f + 127.0f) * gain * 0.00390625f) + offset;
}

bool OnMark(ShadeContext& sc) {
    Point2 uv, unused;
    sc.ScreenUV(uv, unused);
    if (!(0.25f < uv.x && uv.x < 0.75f && 0.25f < uv.y && uv.y < 0.75f)) return false;
    int column = TruncToInt((uv.x * 2.0f - 0.5f) * 11.0f);
    int row = TruncToInt(((2.0f - uv.y * 2.0f) - 0.5f) * 7.0f);
    if (column < 0 || column >= kMarkColumns || row < 0 || row >= kMarkRows) return false;
    return kMark[row * kMarkColumns + column] != 0;
}

}  // namespace

unsigned long PackColor(const Color& c) { return RGB8(PackChannel(c.r), PackChannel(c.g), PackChannel(c.b)); }

AColor EvalLegacy(const EvalInputs& in, ShadeContext& sc) {
    const EvalState& s = in.state;
    if (in.gbufferId != 0) sc.SetGBufferID(in.gbufferId);

    Texmap* src = in.subMaps[slot_src];
    const AColor source = src ? src->EvalColor(sc) : AColor(s.src_color.r, s.src_color.g, s.src_color.b, 1.0f);

    if (sc.InMtlEditor() && !src && OnMark(sc)) return AColor(0.0f, 0.0f, 0.0f, 1.0f);

    int h, sat, val;
    RGBtoHSV(PackColor(Color(source.r, source.g, source.b)), &h, &sat, &val);

    float hueGain = Modulated(in, slot_hsv_hue_gain, s.hsv.hue_gain, sc);
    // A whole turn of offset is 255 steps while the hue wraps modulo 256, as it always did.
    h = TruncToInt((hueGain + s.hsv.hue_off) * 255.0f + static_cast<float>(h)) & 0xFF;

    if (s.pre.mono) {
        sat = 0;
    } else {
        float gain = Modulated(in, slot_hsv_sat_gain, s.hsv.sat_gain, sc);
        float off = Modulated(in, slot_hsv_sat_off, s.hsv.sat_off, sc);
        float x = static_cast<float>(sat) * gain + off * 255.0f;
        // Capped at the top (NaN included) but not at the bottom: the host's conversion takes what
        // comes below 0.
        if (!(x < 255.0f)) x = 255.0f;
        sat = TruncToInt(x);
    }
    {
        float gain = Modulated(in, slot_hsv_val_gain, s.hsv.lv_gain, sc);
        float off = Modulated(in, slot_hsv_val_off, s.hsv.lv_off, sc);
        float x = static_cast<float>(val) * gain + off * 255.0f;
        if (!(x < 255.0f)) x = 255.0f;
        val = TruncToInt(x);
    }

    unsigned long packed = HSVtoRGB(h, sat, val);
    const int R = static_cast<int>(packed & 0xFF);
    const int G = static_cast<int>((packed >> 8) & 0xFF);
    const int B = static_cast<int>((packed >> 16) & 0xFF);

    const float redOff = Modulated(in, slot_red_off, s.red_off, sc);
    const float greenOff = Modulated(in, slot_green_off, s.green_off, sc);
    const float blueOff = Modulated(in, slot_blue_off, s.blue_off, sc);
    const float redGain = Modulated(in, slot_red_gain, s.red_gain, sc);
    const float greenGain = Modulated(in, slot_green_gain, s.green_gain, sc);
    const float blueGain = Modulated(in, slot_blue_gain, s.blue_gain, sc);

    AColor result(Grade(SelectByte(s.red_chan, R, G, B), s, redGain, redOff),
                  Grade(SelectByte(s.green_chan, R, G, B), s, greenGain, greenOff),
                  Grade(SelectByte(s.blue_chan, R, G, B), s, blueGain, blueOff), source.a);
    sc.PutCache(in.self, result);
    return result;
}
