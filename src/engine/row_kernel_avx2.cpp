// The vector kernels: each step over a run of up to kRun samples held channel by channel, eight to
// a vector. Every operation is the single-sample pipeline's, in its order: IEEE sums, products and
// quotients are the same in a vector lane as in a scalar register, comparisons are ordered and quiet
// as C++'s are, and each branch of the scalar code becomes a select between values computed for every
// lane, so NaNs and ties pick what the branches pick. Only these functions use AVX2; they are called
// only when the processor has it.
#include <immintrin.h>

#include <cmath>
#include "engine/eval_state.h"
#include "engine/power.h"
#include "engine/row_kernel.h"

#define TX_AVX2 __attribute__((target("avx2,fma")))

namespace {

using V = __m256;
using VI = __m256i;

constexpr int kRun = 64;

// A run of samples, channel by channel, laid out in the order of the channel selectors' sources so
// that a selector is an index: the working colour, its intensity, the input, its intensity, HSL, HSV.
struct Run {
    alignas(32) float ch[16][kRun];
    float* r() { return ch[0]; }
    float* g() { return ch[1]; }
    float* b() { return ch[2]; }
    float* a() { return ch[3]; }
    float* workIntensity() { return ch[4]; }
    float* inputColour(int c) { return ch[5 + c]; }  // r, g, b, a
    float* inputIntensity() { return ch[9]; }
    float* hsl(int c) { return ch[10 + c]; }  // h, s, l
    float* hsv(int c) { return ch[13 + c]; }  // h, s, v
};

TX_AVX2 inline V Load(const float* p) { return _mm256_load_ps(p); }
TX_AVX2 inline void Store(float* p, V v) { _mm256_store_ps(p, v); }
TX_AVX2 inline V All(float x) { return _mm256_set1_ps(x); }
TX_AVX2 inline V Add(V a, V b) { return _mm256_add_ps(a, b); }
TX_AVX2 inline V Sub(V a, V b) { return _mm256_sub_ps(a, b); }
TX_AVX2 inline V Mul(V a, V b) { return _mm256_mul_ps(a, b); }
TX_AVX2 inline V Div(V a, V b) { return _mm256_div_ps(a, b); }
// a > b, a < b: false when either is NaN, as in C++.
TX_AVX2 inline V Greater(V a, V b) { return _mm256_cmp_ps(a, b, _CMP_GT_OQ); }
TX_AVX2 inline V Less(V a, V b) { return _mm256_cmp_ps(a, b, _CMP_LT_OQ); }
TX_AVX2 inline V Select(V mask, V yes, V no) { return _mm256_blendv_ps(no, yes, mask); }
TX_AVX2 inline V Mask(VI m) { return _mm256_castsi256_ps(m); }

// The modulated value of an offset or gain at lanes i .. i + 7: the map's value times the value.
TX_AVX2 inline V Modulated(const float* row, int i, float value) {
    return row ? Mul(_mm256_loadu_ps(row + i), All(value)) : All(value);
}

TX_AVX2 inline V Intensity(V r, V g, V b) { return Div(Add(Add(r, g), b), All(3.0f)); }

TX_AVX2 inline V Clamp(V x, V lo, V hi) {
    const V larger = Select(Greater(lo, x), lo, x);
    return Select(Greater(larger, hi), hi, larger);
}

// h less its integer part toward zero (the integer as the processor truncates it, 0x80000000 when it
// does not fit), then into 0..1 when negative.
TX_AVX2 inline V WrapHue(V h) {
    h = Sub(h, _mm256_cvtepi32_ps(_mm256_cvttps_epi32(h)));
    return Select(Less(h, All(0.0f)), Add(h, All(1.0f)), h);
}

// The hue, the largest and smallest components and whether they are one component (a grey): the
// components picked as MinComponent and MaxComponent pick them, ties and NaNs included.
struct HueParts {
    V hue, max, min, grey;
};

TX_AVX2 HueParts Hue(V r, V g, V b) {
    const V zero = All(0.0f), one = All(1.0f), two = All(2.0f);
    const V rOverG = Greater(r, g);
    const V firstMax = Select(rOverG, r, g);
    const V maxIsB = _mm256_cmp_ps(firstMax, b, _CMP_NGT_UQ);
    const V maxIndex = Select(maxIsB, two, Select(rOverG, zero, one));
    const V M = Select(maxIsB, b, firstMax);
    const V rUnderG = Less(r, g);
    const V firstMin = Select(rUnderG, r, g);
    const V minIsB = _mm256_cmp_ps(firstMin, b, _CMP_NLT_UQ);
    const V minIndex = Select(minIsB, two, Select(rUnderG, zero, one));
    const V m = Select(minIsB, b, firstMin);
    const V d = Sub(M, m);
    // With max and min distinct, the third component, and whether min follows max (0 1, 1 2, 2 0):
    // then the hue is (M - third) / d + A, else A' - (M - third) / d.
    const V thirdIndex = Sub(Sub(All(3.0f), maxIndex), minIndex);
    const V third = Select(_mm256_cmp_ps(thirdIndex, zero, _CMP_EQ_OQ), r,
                           Select(_mm256_cmp_ps(thirdIndex, one, _CMP_EQ_OQ), g, b));
    const V step = Sub(minIndex, maxIndex);
    const V follows = _mm256_or_ps(_mm256_cmp_ps(step, one, _CMP_EQ_OQ), _mm256_cmp_ps(step, All(-2.0f), _CMP_EQ_OQ));
    const V q = Div(Sub(M, third), d);
    const V below = Add(Mul(maxIndex, two), one);                                     // 1, 3, 5
    const V above = Select(_mm256_cmp_ps(maxIndex, zero, _CMP_EQ_OQ), All(5.0f), Sub(below, two));  // 5, 1, 3
    const V h = Select(follows, Add(q, above), Sub(below, q));
    const V grey = _mm256_cmp_ps(maxIndex, minIndex, _CMP_EQ_OQ);
    return HueParts{Mul(h, All(0.16666667f)), M, m, grey};
}

// One of V, p and q for each channel by sextant 0 .. 6, and the value for a hue without one.
TX_AVX2 inline V Pick(VI table, VI sextant, V v, V p, V q) {
    const VI which = _mm256_permutevar8x32_epi32(table, sextant);
    const V isP = Mask(_mm256_cmpeq_epi32(which, _mm256_set1_epi32(1)));
    const V isQ = Mask(_mm256_cmpeq_epi32(which, _mm256_set1_epi32(2)));
    return Select(isQ, q, Select(isP, p, v));
}

TX_AVX2 void HsvToRgb(V h, V s, V v, float* r, float* g, float* b) {
    const V one = All(1.0f);
    const V x = Mul(h, All(6.0f));
    const VI i = _mm256_cvttps_epi32(x);
    V f = Sub(x, _mm256_cvtepi32_ps(i));
    const V even = Mask(_mm256_cmpeq_epi32(_mm256_and_si256(i, _mm256_set1_epi32(1)), _mm256_setzero_si256()));
    f = Select(even, Sub(one, f), f);
    const V p = Mul(Sub(one, s), v);
    const V q = Mul(Sub(one, Mul(f, s)), v);
    const VI sextant = _mm256_min_epu32(i, _mm256_set1_epi32(7));  // negative counts as past 6
    Store(r, Pick(_mm256_setr_epi32(0, 2, 1, 1, 2, 0, 0, 0), sextant, v, p, q));
    Store(g, Pick(_mm256_setr_epi32(2, 0, 0, 2, 1, 1, 2, 0), sextant, v, p, q));
    Store(b, Pick(_mm256_setr_epi32(1, 1, 2, 0, 0, 2, 1, 0), sextant, v, p, q));
}

TX_AVX2 void HslToRgb(V h, V s, V l, float* r, float* g, float* b) {
    const V zero = All(0.0f), one = All(1.0f), two = All(2.0f), four = All(4.0f);
    const V x = Mul(h, All(6.0f));
    const V low = Greater(two, x), middle = Greater(four, x);
    const V t[3] = {Select(low, Sub(two, x), Select(middle, zero, Sub(x, four))),
                    Select(low, x, Select(middle, Sub(four, x), zero)),
                    Select(low, zero, Select(middle, Sub(x, two), Sub(All(6.0f), x)))};
    const V k = Mul(s, two);
    const V u = Sub(one, s);
    const V dark = Greater(All(0.5f), l);
    float* out[3] = {r, g, b};
    for (int c = 0; c < 3; ++c) {
        const V tc = Select(Greater(t[c], one), one, t[c]);
        const V e = Add(Mul(k, tc), u);
        Store(out[c], Select(dark, Mul(e, l), Add(Mul(Sub(two, e), l), Sub(e, one))));
    }
}

struct StepArgs {
    const EvalState& s;
    const float* const* mod;  // rows of the whole row, indexed from `at`
    int at;                   // the run's first sample in the row
    int n;                    // samples in the run, a multiple of 8
};

TX_AVX2 void ClampRun(Run& run, const ToneStage& t, int n) {
    const V lo = All(t.clamp_min), hi = All(t.clamp_max);
    for (int c = 0; c < 4; ++c)
        for (int i = 0; i < n; i += 8) Store(run.ch[c] + i, Clamp(Load(run.ch[c] + i), lo, hi));
}

TX_AVX2 void NormaliseRun(Run& run, const ToneStage& t, int n) {
    const float base[4] = {t.norm_base.r, t.norm_base.g, t.norm_base.b, t.norm_base.a};
    const V scale = All(t.norm_scale);
    for (int c = 0; c < 4; ++c)
        for (int i = 0; i < n; i += 8) Store(run.ch[c] + i, Mul(Sub(Load(run.ch[c] + i), All(base[c])), scale));
}

TX_AVX2 void MonoRun(Run& run, const float* intensity, int n) {
    for (int i = 0; i < n; i += 8) {
        const V v = Load(intensity + i);
        Store(run.r() + i, v);
        Store(run.g() + i, v);
        Store(run.b() + i, v);
    }
}

// Hue turned by the modulated gain plus the offset and wrapped; saturation and lightness or value
// scaled and offset; each modulation map's row read at the run's samples.
TX_AVX2 void AdjustHueRun(const StepArgs& a, const HueStage& st, const HueStageSlots& slots, float* h, float* s,
                          float* lv) {
    for (int i = 0; i < a.n; i += 8) {
        const int at = a.at + i;
        const V hueGain = Modulated(a.mod[slots.hueGain], at, st.hue_gain);
        Store(h + i, WrapHue(Add(Load(h + i), Add(hueGain, All(st.hue_off)))));
        const V satGain = Modulated(a.mod[slots.satGain], at, st.sat_gain);
        const V satOff = Modulated(a.mod[slots.satOff], at, st.sat_off);
        Store(s + i, Add(Mul(Load(s + i), satGain), satOff));
        const V lvGain = Modulated(a.mod[slots.lvGain], at, st.lv_gain);
        const V lvOff = Modulated(a.mod[slots.lvOff], at, st.lv_off);
        Store(lv + i, Add(Mul(Load(lv + i), lvGain), lvOff));
    }
}

TX_AVX2 void RunStep(RowStep step, const StepArgs& a, Run& run) {
    const EvalState& s = a.s;
    const int n = a.n;
    const V one = All(1.0f);
    switch (step) {
        case RowStep::InputIntensity:
            for (int i = 0; i < n; i += 8)
                Store(run.inputIntensity() + i, Intensity(Load(run.inputColour(0) + i), Load(run.inputColour(1) + i),
                                                          Load(run.inputColour(2) + i)));
            break;
        case RowStep::Unmultiply:
            for (int i = 0; i < n; i += 8) {
                const V alpha = Load(run.a() + i);
                const V divide = _mm256_cmp_ps(alpha, All(0.0f), _CMP_NEQ_UQ);  // NaN != 0 too
                for (int c = 0; c < 3; ++c) {
                    const V x = Load(run.ch[c] + i);
                    Store(run.ch[c] + i, Select(divide, Div(x, alpha), x));
                }
            }
            break;
        case RowStep::PreMono: MonoRun(run, run.inputIntensity(), n); break;
        case RowStep::Gamma:
            for (int c = 0; c < 4; ++c) PowerRow(run.ch[c], n, s.gamma);
            break;
        case RowStep::BrightnessContrast: {
            const V half = All(0.5f), contrast = All(s.contrast), brightness = All(s.brightness);
            for (int c = 0; c < 4; ++c)
                for (int i = 0; i < n; i += 8)
                    Store(run.ch[c] + i, Add(Add(Mul(Sub(Load(run.ch[c] + i), half), contrast), brightness), half));
            break;
        }
        case RowStep::PreClamp: ClampRun(run, s.pre, n); break;
        case RowStep::PreNormalise: NormaliseRun(run, s.pre, n); break;
        case RowStep::ToHsl:
            for (int i = 0; i < n; i += 8) {
                const HueParts p = Hue(Load(run.r() + i), Load(run.g() + i), Load(run.b() + i));
                const V L = Mul(Add(p.max, p.min), All(0.5f));
                const V d = Sub(p.max, p.min);
                const V two = All(2.0f);
                const V S = Select(Greater(All(0.5f), L), Div(d, Mul(L, two)), Div(d, Sub(two, Mul(L, two))));
                const V zero = All(0.0f);
                Store(run.hsl(0) + i, Select(p.grey, zero, p.hue));
                Store(run.hsl(1) + i, Select(p.grey, zero, S));
                Store(run.hsl(2) + i, L);
            }
            break;
        case RowStep::AdjustHsl:
            AdjustHueRun(a, s.hsl, kHslSlots, run.hsl(0), run.hsl(1), run.hsl(2));
            for (int i = 0; i < n; i += 8) {
                HslToRgb(Load(run.hsl(0) + i), Load(run.hsl(1) + i), Load(run.hsl(2) + i), run.r() + i, run.g() + i,
                         run.b() + i);
                Store(run.a() + i, one);
            }
            break;
        case RowStep::ToHsv:
            for (int i = 0; i < n; i += 8) {
                const HueParts p = Hue(Load(run.r() + i), Load(run.g() + i), Load(run.b() + i));
                const V zero = All(0.0f);
                Store(run.hsv(0) + i, Select(p.grey, zero, p.hue));
                Store(run.hsv(1) + i, Select(p.grey, zero, Div(Sub(p.max, p.min), p.max)));
                Store(run.hsv(2) + i, p.max);
            }
            break;
        case RowStep::AdjustHsv:
            AdjustHueRun(a, s.hsv, kHsvSlots, run.hsv(0), run.hsv(1), run.hsv(2));
            for (int i = 0; i < n; i += 8) {
                HsvToRgb(Load(run.hsv(0) + i), Load(run.hsv(1) + i), Load(run.hsv(2) + i), run.r() + i, run.g() + i,
                         run.b() + i);
                Store(run.a() + i, one);
            }
            break;
        case RowStep::ChannelMap: {
            const float* source[4] = {run.ch[s.red_chan], run.ch[s.green_chan], run.ch[s.blue_chan], run.ch[s.alpha_chan]};
            const float gain[4] = {s.red_gain, s.green_gain, s.blue_gain, s.alpha_gain};
            const float off[4] = {s.red_off, s.green_off, s.blue_off, s.alpha_off};
            const int gainSlot[4] = {slot_red_gain, slot_green_gain, slot_blue_gain, slot_alpha_gain};
            const int offSlot[4] = {slot_red_off, slot_green_off, slot_blue_off, slot_alpha_off};
            for (int i = 0; i < n; i += 8) {
                Store(run.workIntensity() + i, Intensity(Load(run.r() + i), Load(run.g() + i), Load(run.b() + i)));
                V picked[4];
                for (int c = 0; c < 4; ++c) picked[c] = Load(source[c] + i);
                for (int c = 0; c < 4; ++c) {
                    const V g = Modulated(a.mod[gainSlot[c]], a.at + i, gain[c]);
                    const V o = Modulated(a.mod[offSlot[c]], a.at + i, off[c]);
                    Store(run.ch[c] + i, Add(Mul(g, picked[c]), o));
                }
            }
            break;
        }
        case RowStep::Premultiply:
            for (int i = 0; i < n; i += 8) {
                const V alpha = Load(run.a() + i);
                for (int c = 0; c < 3; ++c) Store(run.ch[c] + i, Mul(Load(run.ch[c] + i), alpha));
            }
            break;
        case RowStep::PostMono:
            for (int i = 0; i < n; i += 8)
                Store(run.workIntensity() + i, Intensity(Load(run.r() + i), Load(run.g() + i), Load(run.b() + i)));
            MonoRun(run, run.workIntensity(), n);
            break;
        case RowStep::PostInvert:
            for (int c = 0; c < 3; ++c)
                for (int i = 0; i < n; i += 8) Store(run.ch[c] + i, Sub(one, Load(run.ch[c] + i)));
            break;
        case RowStep::PostClamp: ClampRun(run, s.post, n); break;
        case RowStep::PostNormalise: NormaliseRun(run, s.post, n); break;
    }
}

// Eight colours of the row into lanes 0..7 of four channel vectors, and back: pixels i and i + 4
// share a load, so a 4 x 4 transpose in each half gives the channels in sample order.
TX_AVX2 void ToChannels(const AColor* p, V& r, V& g, V& b, V& a) {
    const float* f = &p->r;
    const V v0 = _mm256_loadu2_m128(f + 16, f), v1 = _mm256_loadu2_m128(f + 20, f + 4);
    const V v2 = _mm256_loadu2_m128(f + 24, f + 8), v3 = _mm256_loadu2_m128(f + 28, f + 12);
    const V t0 = _mm256_unpacklo_ps(v0, v1), t1 = _mm256_unpackhi_ps(v0, v1);
    const V t2 = _mm256_unpacklo_ps(v2, v3), t3 = _mm256_unpackhi_ps(v2, v3);
    r = _mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(1, 0, 1, 0));
    g = _mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(3, 2, 3, 2));
    b = _mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(1, 0, 1, 0));
    a = _mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(3, 2, 3, 2));
}

TX_AVX2 void ToColours(V r, V g, V b, V a, AColor* p) {
    float* f = &p->r;
    const V t0 = _mm256_unpacklo_ps(r, g), t1 = _mm256_unpacklo_ps(b, a);
    const V t2 = _mm256_unpackhi_ps(r, g), t3 = _mm256_unpackhi_ps(b, a);
    _mm256_storeu2_m128(f + 16, f, _mm256_shuffle_ps(t0, t1, _MM_SHUFFLE(1, 0, 1, 0)));
    _mm256_storeu2_m128(f + 20, f + 4, _mm256_shuffle_ps(t0, t1, _MM_SHUFFLE(3, 2, 3, 2)));
    _mm256_storeu2_m128(f + 24, f + 8, _mm256_shuffle_ps(t2, t3, _MM_SHUFFLE(1, 0, 1, 0)));
    _mm256_storeu2_m128(f + 28, f + 12, _mm256_shuffle_ps(t2, t3, _MM_SHUFFLE(3, 2, 3, 2)));
}

}  // namespace

TX_AVX2 void RunVectorRow(const EvalState& s, const float* const* mod, AColor* row, int count) {
    Run run;
    const RowKernel& k = s.kernel;
    for (int at = 0; at < count; at += kRun) {
        const int n = count - at < kRun ? count - at : kRun;
        for (int i = 0; i < n; i += 8) {
            V r, g, b, a;
            ToChannels(row + at + i, r, g, b, a);
            Store(run.r() + i, r);
            Store(run.g() + i, g);
            Store(run.b() + i, b);
            Store(run.a() + i, a);
            Store(run.inputColour(0) + i, r);
            Store(run.inputColour(1) + i, g);
            Store(run.inputColour(2) + i, b);
            Store(run.inputColour(3) + i, a);
        }
        const StepArgs args{s, mod, at, n};
        for (int j = 0; j < k.count; ++j) RunStep(k.steps[j], args, run);
        for (int i = 0; i < n; i += 8)
            ToColours(Load(run.r() + i), Load(run.g() + i), Load(run.b() + i), Load(run.a() + i), row + at + i);
    }
}
