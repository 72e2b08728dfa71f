#include "lut_bake.h"

#include <OpenColorIO/OpenColorIO.h>
#include <stdlib.h>
#include <unistd.h>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <random>
#include "input_error.h"
#include "platform/files/output_file.h"
#include "platform/files/scratch_folder.h"

namespace OCIO = OCIO_NAMESPACE;

namespace {

// Colours the error is measured on, at the least.
constexpr long long kMeasuredColours = 1 << 20;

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

// Lattice coordinate of node i of n along an axis, 0..1.
double Node(int i, int n) { return static_cast<double>(i) / (n - 1); }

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

std::string CubeText(const BakeRequest& q, const Lattice& l, const std::string& report) {
    std::string text = CommentBlock(q, "# ", report);
    text += "TITLE \"Tintrix grade\"\n";
    text += "LUT_3D_SIZE " + std::to_string(l.n) + "\n";
    text += "DOMAIN_MIN " + Number(q.lo) + " " + Number(q.lo) + " " + Number(q.lo) + "\n";
    text += "DOMAIN_MAX " + Number(q.hi) + " " + Number(q.hi) + " " + Number(q.hi) + "\n";
    // Red changes fastest.
    for (int b = 0; b < l.n; ++b)
        for (int g = 0; g < l.n; ++g)
            for (int r = 0; r < l.n; ++r) text += Triple(&l.rgba[l.At(r, g, b) * 4]) + "\n";
    return text;
}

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
    return ClfText(q, l, report);
}

// The input colour of lattice coordinate v (0..1) along an axis.
double Input(const BakeRequest& q, double v) {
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
            throw InputError("bake: cannot make a scratch folder in " + parent + ": " + error);
        path_ = folder_.File("lut." + extension);
    }
    const std::string& Path() const { return path_; }

private:
    ScratchFolder folder_;
    std::string path_;
};

}  // namespace

LogShaper::LogShaper(double lo, double hi) {
    // About four stops over the domain: a steeper curve crowds the lattice into the blacks and
    // bends a grade that is smooth in linear values enough to lose more above them than it gains.
    offset = (hi - lo) / 16.0 - lo;
    base = std::log2(lo + offset);
    slope = 1.0 / (std::log2(hi + offset) - base);
}

double LogShaper::ToLattice(double x) const { return slope * (std::log2(x + offset) - base); }
double LogShaper::FromLattice(double v) const { return std::exp2(v / slope + base) - offset; }

LutFormat LutFormatOf(const std::string& out) {
    const std::string ext = std::filesystem::path(out).extension().string();
    if (ext == ".cube") return {"cube", "cube"};
    if (ext == ".clf") return {"clf", "CLF"};
    if (ext == ".spi3d") return {"spi3d", "spi3d"};
    throw InputError(out + ": not a LUT format bake writes (" + (ext.empty() ? "no extension" : ext) +
                   "); name a .cube, .clf or .spi3d file");
}

void CheckLutOutput(const std::string& out) {
    std::error_code ec;
    if (std::filesystem::is_directory(out, ec)) throw InputError(out + ": is a folder");
    OutputFile probe;
    std::string error;
    if (!probe.Open(out, error)) throw InputError(out + ": " + error);
}

BakeReport BakeLut(const std::string& out, const BakeRequest& q, const ExactGrade& grade) {
    // The lattice, graded exactly.
    Lattice lattice{q.size, {}};
    const std::size_t nodes = static_cast<std::size_t>(q.size) * q.size * q.size;
    lattice.rgba.resize(nodes * 4);
    for (int b = 0; b < q.size; ++b)
        for (int g = 0; g < q.size; ++g)
            for (int r = 0; r < q.size; ++r) {
                float* p = &lattice.rgba[lattice.At(r, g, b) * 4];
                p[0] = static_cast<float>(Input(q, Node(r, q.size)));
                p[1] = static_cast<float>(Input(q, Node(g, q.size)));
                p[2] = static_cast<float>(Input(q, Node(b, q.size)));
                p[3] = q.alpha;
            }
    const std::vector<float> latticeInputs = lattice.rgba;
    grade(lattice.rgba);
    for (std::size_t i = 0; i < nodes; ++i)
        for (int c = 0; c < 3; ++c)
            if (!std::isfinite(lattice.rgba[i * 4 + c]))
                throw InputError("bake: the grade gives " + Number(lattice.rgba[i * 4 + c]) + " for the colour " +
                               Triple(&latticeInputs[i * 4]) + ", which no LUT can hold; narrow --domain");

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
    for (const AColor& c : q.extraColours)
        if (c.r >= q.lo && c.r <= q.hi && c.g >= q.lo && c.g <= q.hi && c.b >= q.lo && c.b <= q.hi)
            probe.insert(probe.end(), {c.r, c.g, c.b, q.alpha});
    // Random colours even in value and, through a shaper, as many again even in the lattice's
    // coordinate, which is how scene-linear pictures spread their values (by stops).
    std::mt19937 random(20261219u);
    std::uniform_real_distribution<float> in(q.lo, q.hi);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (bool byStops = false; static_cast<long long>(probe.size() / 4) < kMeasuredColours; byStops = !byStops) {
        if (q.shaper && byStops) {
            for (int c = 0; c < 3; ++c)
                probe.push_back(std::clamp(static_cast<float>(Input(q, unit(random))), q.lo, q.hi));
            probe.push_back(q.alpha);
        } else {
            probe.insert(probe.end(), {in(random), in(random), in(random), q.alpha});
        }
    }
    const long long count = static_cast<long long>(probe.size() / 4);
    std::vector<float> exact = probe;
    grade(exact);

    // The LUT as OpenColorIO reads it from the file and interpolates it, each format as it says
    // (the CLF file names tetrahedral interpolation; .cube and .spi3d take the reader's default).
    std::vector<float> viaLut = probe;
    {
        ScratchFile scratch(q.format.extension);
        const std::string text = LutText(q, lattice, "");
        std::string error;
        if (!WriteWholeFile(scratch.Path(), text.data(), text.size(), error))
            throw InputError(scratch.Path() + ": " + error);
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

    BakeReport report;
    report.colours = count;
    double sum = 0.0;
    for (long long i = 0; i < count; ++i)
        for (int c = 0; c < 3; ++c) {
            const double d = std::fabs(static_cast<double>(viaLut[i * 4 + c]) - exact[i * 4 + c]);
            const double e = std::isnan(d) ? HUGE_VAL : d;
            sum += e;
            if (e > report.maxError) {
                report.maxError = e;
                report.worstInput = AColor(probe[i * 4], probe[i * 4 + 1], probe[i * 4 + 2], q.alpha);
            }
        }
    report.meanError = sum / (3.0 * count);
    char line[200];
    std::snprintf(line, sizeof line, "bake: max error %.6g, mean error %.6g over %lld colours (size %d, %s)",
                  report.maxError, report.meanError, count, q.size, q.format.name.c_str());
    report.line = line;

    const std::string text = LutText(q, lattice, report.line);
    std::string error;
    if (!WriteWholeFile(out, text.data(), text.size(), error)) throw InputError(out + ": " + error);
    return report;
}
