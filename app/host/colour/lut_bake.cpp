#include "app/host/colour/lut_bake.h"

#include <OpenColorIO/OpenColorIO.h>
#include <stdlib.h>
#include <unistd.h>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <random>
#include "app/host/input_error.h"
#include "platform/files/output_file.h"
#include "platform/files/scratch_folder.h"

namespace OCIO = OCIO_NAMESPACE;

namespace {

// Colours the error is measured on, at the least.
constexpr long long kMeasuredColours = 1 << 20;

// Nine significant digits bring a float back exactly when the text is read.
std::string Number(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", v);
    return text;
}

std::string OneLine(std::string s) {
    for (char& c : s)
        if (c == '\n' || c == '\r') c = ' ';
    return s;
}

// The value of the half-precision code `bits`.
float HalfValue(unsigned bits) {
    const unsigned sign = bits >> 15, exponent = (bits >> 10) & 0x1Fu, mantissa = bits & 0x3FFu;
    float v;
    if (exponent == 0) v = std::ldexp(static_cast<float>(mantissa), -24);
    else if (exponent == 31) v = mantissa ? std::numeric_limits<float>::quiet_NaN() : std::numeric_limits<float>::infinity();
    else v = std::ldexp(static_cast<float>(mantissa | 0x400u), static_cast<int>(exponent) - 25);
    return sign ? -v : v;
}

// Lattice coordinate of node i of n along an axis, 0..1.
double Node(int i, int n) { return static_cast<double>(i) / (n - 1); }

// With n = 33, one step in r moves the index by 1, in g by 33 and in b by 1089. The index counts
// colours, so callers multiply it by 4 to reach the floats.
struct Lattice {
    int n;
    std::vector<float> rgba;  // the inputs, then (graded in place) the outputs; index r + n (g + n b)
    std::size_t At(int r, int g, int b) const { return (static_cast<std::size_t>(b) * n + g) * n + r; }
};

std::string CommentBlock(const BakeRequest& q, const std::string& prefix, const std::string& last) {
    std::string text;
    for (const std::string& line : q.notes) text += prefix + line + "\n";
    text += prefix + "RGB only: every colour graded with alpha " + Number(q.alpha) + "\n";
    if (!last.empty()) text += prefix + last + "\n";
    return text;
}

std::string Triple(const float* p) { return Number(p[0]) + " " + Number(p[1]) + " " + Number(p[2]); }

// The entries of the 1D shaper a .cube file puts before its 3D table, evenly over the domain: enough
// that its straight pieces follow the log curve near the domain's foot.
constexpr int kCubeShaperEntries = 16384;

std::string CubeText(const BakeRequest& q, const Lattice& l, const std::string& report) {
    std::string text = CommentBlock(q, "# ", report);
    if (q.oneD) {
        // The form of a 1D .cube that DaVinci Resolve and OpenColorIO read: no title, an input range.
        text += "LUT_1D_SIZE " + std::to_string(l.n) + "\n";
        text += "LUT_1D_INPUT_RANGE " + Number(q.lo) + " " + Number(q.hi) + "\n";
        for (int i = 0; i < l.n; ++i) text += Triple(&l.rgba[static_cast<std::size_t>(i) * 4]) + "\n";
        return text;
    }
    if (q.shaper) {
        // A 1D shaper before the 3D table, in the same Resolve form.
        const LogShaper s(q.lo, q.hi);
        text += "LUT_1D_SIZE " + std::to_string(kCubeShaperEntries) + "\n";
        text += "LUT_1D_INPUT_RANGE " + Number(q.lo) + " " + Number(q.hi) + "\n";
        text += "LUT_3D_SIZE " + std::to_string(l.n) + "\n";
        text += "LUT_3D_INPUT_RANGE 0 1\n";
        for (int i = 0; i < kCubeShaperEntries; ++i) {
            const double x = q.lo + (static_cast<double>(q.hi) - q.lo) * i / (kCubeShaperEntries - 1);
            const std::string v = Number(static_cast<float>(std::clamp(s.ToLattice(x), 0.0, 1.0)));
            text += v + " " + v + " " + v + "\n";
        }
    } else {
        text += "TITLE \"Tintrix grade\"\n";
        text += "LUT_3D_SIZE " + std::to_string(l.n) + "\n";
        text += "DOMAIN_MIN " + Number(q.lo) + " " + Number(q.lo) + " " + Number(q.lo) + "\n";
        text += "DOMAIN_MAX " + Number(q.hi) + " " + Number(q.hi) + " " + Number(q.hi) + "\n";
    }
    // Red changes fastest.
    for (int b = 0; b < l.n; ++b)
        for (int g = 0; g < l.n; ++g)
            for (int r = 0; r < l.n; ++r) text += Triple(&l.rgba[l.At(r, g, b) * 4]) + "\n";
    return text;
}

// Neither the domain nor a shaper is written here, so a caller has to keep to the domain 0 to 1
// without a shaper.
std::string Spi3dText(const BakeRequest& q, const Lattice& l, const std::string& report) {
    std::string text = "SPILUT 1.0\n3 3\n";
    const std::string n = std::to_string(l.n);
    text += n + " " + n + " " + n + "\n";
    for (int r = 0; r < l.n; ++r)
        for (int g = 0; g < l.n; ++g)
            for (int b = 0; b < l.n; ++b)
                text += std::to_string(r) + " " + std::to_string(g) + " " + std::to_string(b) + " " +
                        Triple(&l.rgba[l.At(r, g, b) * 4]) + "\n";
    // The reader takes the lattice's lines and skips what follows them.
    text += CommentBlock(q, "# ", report);
    return text;
}

std::string Escaped(const std::string& s) {
    std::string out;
    for (char c : s) {
        if (c == '<') out += "&lt;";
        else if (c == '>') out += "&gt;";
        else if (c == '&') out += "&amp;";
        else if (c == '"') out += "&quot;";
        else out += c;
    }
    return out;
}

std::string ClfText(const BakeRequest& q, const Lattice& l, const std::string& report) {
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    text += "<ProcessList id=\"tintrix-grade\" name=\"Tintrix grade\" compCLFversion=\"3\">\n";
    std::string comments = CommentBlock(q, "", report);
    for (std::size_t at = 0; at < comments.size();) {
        const std::size_t end = comments.find('\n', at);
        text += "    <Description>" + Escaped(comments.substr(at, end - at)) + "</Description>\n";
        at = end + 1;
    }
    if (q.oneD) {
        // One entry for every half value, so that no stop of the domain has fewer than 1024.
        text += "    <LUT1D inBitDepth=\"32f\" outBitDepth=\"32f\" halfDomain=\"true\" interpolation=\"linear\">\n";
        text += "        <Array dim=\"" + std::to_string(l.n) + " 3\">\n";
        for (int i = 0; i < l.n; ++i) text += Triple(&l.rgba[static_cast<std::size_t>(i) * 4]) + "\n";
        text += "        </Array>\n    </LUT1D>\n</ProcessList>\n";
        return text;
    }
    if (q.shaper) {
        const LogShaper s(q.lo, q.hi);
        text += "    <Log inBitDepth=\"32f\" outBitDepth=\"32f\" style=\"cameraLinToLog\">\n";
        text += "        <LogParams base=\"2\" linSideSlope=\"1\" linSideOffset=\"" + Number(s.offset) +
                "\" logSideSlope=\"" + Number(s.slope) + "\" logSideOffset=\"" + Number(-s.slope * s.base) +
                "\" linSideBreak=\"" + Number(q.lo) + "\"/>\n";
        text += "    </Log>\n";
    } else if (q.lo != 0.0f || q.hi != 1.0f) {
        text += "    <Range inBitDepth=\"32f\" outBitDepth=\"32f\">\n";
        text += "        <minInValue>" + Number(q.lo) + "</minInValue>\n";
        text += "        <maxInValue>" + Number(q.hi) + "</maxInValue>\n";
        text += "        <minOutValue>0</minOutValue>\n        <maxOutValue>1</maxOutValue>\n";
        text += "    </Range>\n";
    }
    const std::string n = std::to_string(l.n);
    text += "    <LUT3D inBitDepth=\"32f\" outBitDepth=\"32f\" interpolation=\"tetrahedral\">\n";
    text += "        <Array dim=\"" + n + " " + n + " " + n + " 3\">\n";
    // Blue changes fastest.
    for (int r = 0; r < l.n; ++r)
        for (int g = 0; g < l.n; ++g)
            for (int b = 0; b < l.n; ++b) text += Triple(&l.rgba[l.At(r, g, b) * 4]) + "\n";
    text += "        </Array>\n    </LUT3D>\n</ProcessList>\n";
    return text;
}

std::string LutText(const BakeRequest& q, const Lattice& l, const std::string& report) {
    if (q.format.extension == "cube") return CubeText(q, l, report);
    if (q.format.extension == "spi3d") return Spi3dText(q, l, report);
    // Whatever is neither cube nor spi3d is written as CLF, so a format added to LutFormatOf needs
    // its own branch here.
    return ClfText(q, l, report);
}

// The input colour of lattice coordinate v (0..1) along an axis.
double Input(const BakeRequest& q, double v) {
    // The ends exactly: the curve's round trip would put the foot a hair off the domain's.
    if (v <= 0.0) return q.lo;
    if (v >= 1.0) return q.hi;
    if (q.shaper) return LogShaper(q.lo, q.hi).FromLattice(v);
    return q.lo + (static_cast<double>(q.hi) - q.lo) * v;
}

// A file of our own for OpenColorIO to read the LUT from, removed when done or interrupted.
class ScratchFile {
public:
    explicit ScratchFile(const std::string& extension) {
        const char* tmp = std::getenv("TMPDIR");
        const std::string parent = tmp && *tmp ? tmp : "/tmp";
        std::string error;
        if (!folder_.Make(parent, "tintrix-bake", error))
            throw LutFileError("bake: cannot make a scratch folder in " + parent + ": " + error);
        path_ = folder_.File("lut." + extension);
    }
    const std::string& Path() const { return path_; }

private:
    ScratchFolder folder_;
    std::string path_;
};

}  // namespace

LogShaper::LogShaper(double lo, double hi) {
    // The foot of the curve sits at 0.01 above the domain's foot (further for a domain above 16), so
    // that the lattice spreads evenly over the stops from the deepest shadows a plate holds to the
    // top: an offset far below that crowds the lattice into blacks no one sees, one far above it
    // leaves the shadows a few points where the grade bends most.
    offset = std::max(0.01, (hi - lo) / 1600.0) - lo;
    base = std::log2(lo + offset);
    slope = 1.0 / (std::log2(hi + offset) - base);
}

// Defined only for x above -offset, which lies a sixteenth of the domain's width below lo; at or
// under that the logarithm has no finite value.
double LogShaper::ToLattice(double x) const { return slope * (std::log2(x + offset) - base); }
double LogShaper::FromLattice(double v) const { return std::exp2(v / slope + base) - offset; }

LutFormat LutFormatOf(const std::string& out) {
    // The extension keeps its dot and is compared as written, so ".CUBE" is refused.
    const std::string ext = std::filesystem::path(out).extension().string();
    if (ext == ".cube") return {"cube", "cube"};
    if (ext == ".clf") return {"clf", "CLF"};
    if (ext == ".spi3d") return {"spi3d", "spi3d"};
    throw InputError(out + ": not a LUT format bake writes (" + (ext.empty() ? "no extension" : ext) +
                   "); name a .cube, .clf or .spi3d file");
}

void CheckLutOutput(const std::string& out) {
    std::error_code ec;
    if (std::filesystem::is_directory(out, ec)) throw LutFileError(out + ": is a folder");
    OutputFile probe;
    std::string error;
    if (!probe.Open(out, error)) throw LutFileError(out + ": " + error);
}

namespace {

// The table's inputs: the lattice's points, or a 1D LUT's entries as grey colours.
Lattice TableInputs(const BakeRequest& q) {
    Lattice table{q.size, {}};
    if (q.oneD) {
        table.n = kOneDEntries;
        table.rgba.resize(static_cast<std::size_t>(table.n) * 4);
        for (int i = 0; i < table.n; ++i) {
            // CLF's entries are the half values (NaN and beyond the domain taken as its ends); a
            // .cube's lie evenly over the domain.
            float x = q.format.extension == "clf" ? HalfValue(static_cast<unsigned>(i))
                                                  : static_cast<float>(q.lo + (static_cast<double>(q.hi) - q.lo) * i / (table.n - 1));
            x = std::isnan(x) ? q.lo : std::clamp(x, q.lo, q.hi);
            float* p = &table.rgba[static_cast<std::size_t>(i) * 4];
            p[0] = p[1] = p[2] = x;
            p[3] = q.alpha;
        }
        return table;
    }
    const std::size_t nodes = static_cast<std::size_t>(q.size) * q.size * q.size;
    table.rgba.resize(nodes * 4);
    for (int b = 0; b < q.size; ++b)
        for (int g = 0; g < q.size; ++g)
            for (int r = 0; r < q.size; ++r) {
                float* p = &table.rgba[table.At(r, g, b) * 4];
                p[0] = static_cast<float>(Input(q, Node(r, q.size)));
                p[1] = static_cast<float>(Input(q, Node(g, q.size)));
                p[2] = static_cast<float>(Input(q, Node(b, q.size)));
                p[3] = q.alpha;
            }
    return table;
}

// True when each channel of every graded lattice point is, bit for bit, what that channel gives
// with the other two at the lattice's foot.
bool EachChannelAlone(const Lattice& l) {
    auto same = [](float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; };
    for (int b = 0; b < l.n; ++b)
        for (int g = 0; g < l.n; ++g)
            for (int r = 0; r < l.n; ++r) {
                const float* p = &l.rgba[l.At(r, g, b) * 4];
                if (!same(p[0], l.rgba[l.At(r, 0, 0) * 4]) || !same(p[1], l.rgba[l.At(0, g, 0) * 4 + 1]) ||
                    !same(p[2], l.rgba[l.At(0, 0, b) * 4 + 2]))
                    return false;
            }
    return true;
}

std::string Percent(double fraction) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3g%%", 100.0 * fraction);
    return text;
}

}  // namespace

BakeReport BakeLut(const std::string& out, const BakeRequest& q, const ExactGrade& grade) {
    BakeReport report;
    // The lattice (or the 1D LUT's entries), graded exactly.
    Lattice lattice = TableInputs(q);
    const std::size_t nodes = lattice.rgba.size() / 4;
    const std::vector<float> latticeInputs = lattice.rgba;
    grade(lattice.rgba);
    long long nonFinite = 0;
    std::size_t firstNonFinite = 0;
    for (std::size_t i = 0; i < nodes; ++i)
        if (!std::isfinite(lattice.rgba[i * 4]) || !std::isfinite(lattice.rgba[i * 4 + 1]) ||
            !std::isfinite(lattice.rgba[i * 4 + 2]))
            if (nonFinite++ == 0) firstNonFinite = i;
    if (nonFinite > 0) {
        const float* bad = &lattice.rgba[firstNonFinite * 4];
        const float worst = !std::isfinite(bad[0]) ? bad[0] : !std::isfinite(bad[1]) ? bad[1] : bad[2];
        throw InputError("bake: the grade gives " + Number(worst) + " for " + std::to_string(nonFinite) + " of the " +
                         std::to_string(nodes) + " colours of the table, the first " +
                         Triple(&latticeInputs[firstNonFinite * 4]) + ", which no LUT can hold; narrow " + q.domainWord +
                         (q.nonFiniteHint.empty() ? "" : "; " + q.nonFiniteHint));
    }
    if (!q.oneD) report.eachChannelAlone = EachChannelAlone(lattice);
    if (q.oneD) {
        // The grey entries hold a grade of each channel alone only; a small lattice of the same grade
        // tells whether it is one.
        BakeRequest cq = q;
        cq.oneD = false;
        cq.size = 9;
        Lattice check = TableInputs(cq);
        grade(check.rgba);
        if (!EachChannelAlone(check))
            throw InputError("bake: " + q.oneDWord + ": the grade mixes the channels (HSL, HSV, mono or a channel mapping, or a "
                             "conversion between spaces), which a 1D LUT cannot hold; bake a 3D LUT");
    }

    // The colours it is measured on: the cells' centres, the colours asked for, and random ones to
    // make up the count, all inside the domain.
    std::vector<float> probe;
    const int cells = q.size - 1;
    for (int b = 0; b < cells; ++b)
        for (int g = 0; g < cells; ++g)
            for (int r = 0; r < cells; ++r) {
                const double half = 0.5 / cells;
                for (int v : {r, g, b}) probe.push_back(static_cast<float>(Input(q, Node(v, q.size) + half)));
                probe.push_back(q.alpha);
            }
    for (const AColor& c : q.extraColours) {
        if (c.r >= q.lo && c.r <= q.hi && c.g >= q.lo && c.g <= q.hi && c.b >= q.lo && c.b <= q.hi) {
            probe.insert(probe.end(), {c.r, c.g, c.b, q.alpha});
        } else if (report.clampedExtras++ == 0) {
            report.firstClamped = c;
        }
    }
    // Random colours even in value and as many again even in stops from the darkest measured up to
    // the domain's top (through a shaper, even in the lattice's coordinate), which is how
    // scene-linear pictures spread their values.
    std::mt19937 random(20261219u);
    std::uniform_real_distribution<float> in(q.lo, q.hi);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const double darkest = std::max(kDarkestMeasured, static_cast<double>(q.lo));
    const bool byStopsToo = q.shaper || q.oneD || q.hi > 1.0f;
    for (bool byStops = false; static_cast<long long>(probe.size() / 4) < kMeasuredColours; byStops = !byStops) {
        if (byStopsToo && byStops && darkest < q.hi) {
            for (int c = 0; c < 3; ++c) {
                const double x = q.shaper ? Input(q, unit(random)) : darkest * std::exp2(unit(random) * std::log2(q.hi / darkest));
                probe.push_back(std::clamp(static_cast<float>(x), q.lo, q.hi));
            }
            probe.push_back(q.alpha);
        } else {
            probe.insert(probe.end(), {in(random), in(random), in(random), q.alpha});
        }
    }
    const long long count = static_cast<long long>(probe.size() / 4);
    std::vector<float> exact = probe;
    grade(exact);

    // The LUT as OpenColorIO reads it from the file and interpolates it, each format as it says
    // (the CLF file names its interpolation; .cube and .spi3d take the reader's default).
    std::vector<float> viaLut = probe;
    {
        ScratchFile scratch(q.format.extension);
        const std::string text = LutText(q, lattice, "");
        std::string error;
        if (!WriteWholeFile(scratch.Path(), text.data(), text.size(), error))
            throw LutFileError(scratch.Path() + ": " + error);
        try {
            OCIO::ConfigRcPtr raw = OCIO::Config::CreateRaw()->createEditableCopy();
            OCIO::FileTransformRcPtr file = OCIO::FileTransform::Create();
            file->setSrc(scratch.Path().c_str());
            file->setInterpolation(OCIO::INTERP_DEFAULT);
            OCIO::ConstCPUProcessorRcPtr cpu = raw->getProcessor(file)->getDefaultCPUProcessor();
            OCIO::PackedImageDesc image(viaLut.data(), count, 1, 4);
            cpu->apply(image);
        } catch (const OCIO::Exception& e) {
            throw InputError("bake: OpenColorIO cannot read the LUT it was given: " + OneLine(e.what()));
        }
    }

    report.colours = count;
    report.size = lattice.n;
    report.ranges = {{"below 0.18"}, {"0.18 to 1"}, {"above 1"}};
    std::vector<double> relativeSums(report.ranges.size(), 0.0);
    double sum = 0.0;
    for (long long i = 0; i < count; ++i) {
        const float* p = &probe[i * 4];
        const float* x = &exact[i * 4];
        double worst = 0.0;
        for (int c = 0; c < 3; ++c) {
            const double d = std::fabs(static_cast<double>(viaLut[i * 4 + c]) - x[c]);
            const double e = std::isnan(d) ? HUGE_VAL : d;
            sum += e;
            worst = std::max(worst, e);
            if (e > report.maxError) {
                report.maxError = e;
                report.worstInput = AColor(p[0], p[1], p[2], q.alpha);
            }
        }
        const double largestIn = std::max({p[0], p[1], p[2]});
        if (largestIn < kDarkestMeasured) continue;
        const double largestOut = std::max({std::fabs(x[0]), std::fabs(x[1]), std::fabs(x[2]), 1e-6f});
        const double relative = worst / largestOut;
        const std::size_t r = largestIn < 0.18 ? 0 : largestIn <= 1.0 ? 1 : 2;
        RangeError& range = report.ranges[r];
        range.maxRelative = std::max(range.maxRelative, relative);
        relativeSums[r] += relative;
        ++range.colours;
    }
    for (std::size_t r = 0; r < report.ranges.size(); ++r)
        if (report.ranges[r].colours > 0) report.ranges[r].meanRelative = relativeSums[r] / report.ranges[r].colours;
    std::erase_if(report.ranges, [](const RangeError& r) { return r.colours == 0; });
    for (const RangeError& r : report.ranges)
        report.rangeLines.push_back(std::string("bake: ") + r.name + ": max error " + Percent(r.maxRelative) +
                                    ", mean " + Percent(r.meanRelative) + " of each colour's largest channel over " +
                                    std::to_string(r.colours) + " colours");
    report.meanError = sum / (3.0 * count);
    char line[200];
    std::snprintf(line, sizeof line, "bake: max error %.6g, mean error %.6g over %lld colours (size %d, %s)",
                  report.maxError, report.meanError, count, lattice.n, q.format.name.c_str());
    report.line = line;

    const std::string text = LutText(q, lattice, report.line);
    std::string error;
    if (!WriteWholeFile(out, text.data(), text.size(), error)) throw LutFileError(out + ": " + error);
    return report;
}
