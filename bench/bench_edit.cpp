// The editor's round trip as the page makes it: a typed value goes to `tintrix edit` and the
// 512 x 512 preview through the map comes back as a PNG with the scopes of the graded picture,
// over the loopback interface. The program runs as a child, as a person runs it; its start is not
// measured. Beside it, the scopes of a UHD picture, through the program and in process.
#include <benchmark/benchmark.h>
#include <OpenImageIO/imageio.h>
#include <httplib.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "app/edit/picture_scopes.h"
#include "tests/support/program_runner.h"

namespace {

namespace fs = std::filesystem;

struct Editor {
    std::unique_ptr<test_support::StartedProgram> program;
    int port = 0;
    std::string token;
    fs::path folder;

    Editor(int width, int height, const std::string& tag = "") {
        folder = fs::temp_directory_path() /
                 ("tintrix-bench-edit-" + std::to_string(getpid()) + "-" + std::to_string(width) + tag);
        fs::create_directories(folder);
        const std::string image = (folder / "frame.png").string();
        std::vector<unsigned char> pixels(static_cast<std::size_t>(width) * height * 3);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                unsigned char* p = &pixels[(static_cast<std::size_t>(y) * width + x) * 3];
                p[0] = static_cast<unsigned char>(x * 256 / width);
                p[1] = static_cast<unsigned char>(y * 256 / height);
                p[2] = static_cast<unsigned char>((x + y) * 128 / (width + height) * 2);
            }
        auto out = OIIO::ImageOutput::create(image);
        OIIO::ImageSpec spec(width, height, 3, OIIO::TypeDesc::UINT8);
        if (!out || !out->open(image, spec) || !out->write_image(OIIO::TypeDesc::UINT8, pixels.data()) || !out->close())
            return;

        program = std::make_unique<test_support::StartedProgram>(
            std::vector<std::string>{test_support::TintrixPath(), "edit", "--image", image}, test_support::ProgramOptions{});
        // Its first line says where it listens; a minute of silence is far beyond any start.
        const std::string line = program->ReadLine(60.0).value_or("");
        std::smatch m;
        if (std::regex_match(line, m, std::regex(R"(^tintrix edit: http://127\.0\.0\.1:(\d+)/\?token=([0-9a-f]+)$)"))) {
            port = std::stoi(m[1]);
            token = m[2];
        }
    }
    ~Editor() {
        if (program) {
            program->Signal(SIGTERM);
            program->WaitFor(60.0);
        }
        std::error_code ec;
        fs::remove_all(folder, ec);
    }
};

Editor& TheEditor() {
    static Editor editor(512, 512);
    return editor;
}

Editor& UhdEditor() {
    static Editor editor(3840, 2160);
    return editor;
}

// A connection that stays open between requests, as the page's does; a UHD render may take a while.
void AsThePageConnects(httplib::Client& client, bool slowAnswers) {
    client.set_keep_alive(true);
    client.set_tcp_nodelay(true);
    if (slowAnswers) client.set_read_timeout(60, 0);
}

// What the page fetches after a change besides the preview: the histogram and the two scope pictures.
bool GetScopes(httplib::Client& client, const httplib::Headers& h, std::size_t& bytes) {
    for (const char* path : {"/api/scopes", "/api/scope/parade.png", "/api/scope/vectorscope.png"}) {
        auto res = client.Get(path, h);
        if (!res || res->status != 200) return false;
        bytes += res->body.size();
    }
    return true;
}

void Post(httplib::Client& client, const httplib::Headers& h, const std::string& body, benchmark::State& state) {
    auto res = client.Post("/api/action", h, body, "application/json");
    if (!res || res->status != 200) state.SkipWithError("the editor refused the action");
}

// A hue offset typed into the HSL row, then the corrected preview, as the page asks for it.
void BM_TypeThenPreview512(benchmark::State& state) {
    Editor& e = TheEditor();
    if (e.port == 0) {
        state.SkipWithError("tintrix edit did not start");
        return;
    }
    httplib::Client client("127.0.0.1", e.port);
    AsThePageConnects(client, false);
    const httplib::Headers h{{"X-Tintrix-Token", e.token}};
    Post(client, h, R"({"page":0,"control":1107,"action":"click"})", state);
    int i = 0;
    std::size_t bytes = 0;
    for (auto _ : state) {
        Post(client, h, R"({"page":0,"control":1074,"action":"type","value":")" + std::to_string(i++ % 360) + "\"}",
             state);
        auto res = client.Get("/api/preview/image.png?view=after", h);
        if (!res || res->status != 200 || res->get_header_value("X-Preview-Width") != "512") {
            state.SkipWithError("no 512 x 512 preview");
            break;
        }
        bytes += res->body.size();
        if (state.range(0) && !GetScopes(client, h, bytes)) {
            state.SkipWithError("no scopes");
            break;
        }
    }
    Post(client, h, R"({"page":0,"control":1107,"action":"click"})", state);
    state.counters["bytes"] = benchmark::Counter(static_cast<double>(bytes), benchmark::Counter::kAvgIterations);
}
// Argument 1: with the scopes, as the page asks for them after every change.
BENCHMARK(BM_TypeThenPreview512)->ArgName("scopes")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// A typed value on a UHD picture, then its scopes: the graded picture at full size and the three
// scopes of it, on every core of the machine.
void BM_TypeThenScopesUhd(benchmark::State& state) {
    Editor& e = UhdEditor();
    if (e.port == 0) {
        state.SkipWithError("tintrix edit did not start");
        return;
    }
    httplib::Client client("127.0.0.1", e.port);
    AsThePageConnects(client, true);
    const httplib::Headers h{{"X-Tintrix-Token", e.token}};
    Post(client, h, R"({"page":0,"control":1107,"action":"click"})", state);
    int i = 0;
    std::size_t bytes = 0;
    for (auto _ : state) {
        Post(client, h, R"({"page":0,"control":1074,"action":"type","value":")" + std::to_string(i++ % 360) + "\"}",
             state);
        if (!GetScopes(client, h, bytes)) {
            state.SkipWithError("no scopes");
            break;
        }
    }
    Post(client, h, R"({"page":0,"control":1107,"action":"click"})", state);
    state.counters["cores"] = std::thread::hardware_concurrency();
}
BENCHMARK(BM_TypeThenScopesUhd)->Unit(benchmark::kMillisecond)->UseRealTime();

// The viewer on a UHD picture: a typed value, then the 1:1 view of a 1600 x 900 window as the page
// asks for it, with the scopes (argument 1: of the whole picture; 2: of the window in view).
void BM_TypeThenViewUhd(benchmark::State& state) {
    Editor& e = UhdEditor();
    if (e.port == 0) {
        state.SkipWithError("tintrix edit did not start");
        return;
    }
    httplib::Client client("127.0.0.1", e.port);
    AsThePageConnects(client, true);
    const httplib::Headers h{{"X-Tintrix-Token", e.token}};
    Post(client, h, R"({"page":0,"control":1107,"action":"click"})", state);
    const std::string window = "x=1120&y=630&w=1600&h=900";
    int i = 0;
    std::size_t bytes = 0;
    for (auto _ : state) {
        Post(client, h, R"({"page":0,"control":1074,"action":"type","value":")" + std::to_string(i++ % 360) + "\"}",
             state);
        auto res = client.Get("/api/view.png?" + window + "&scale=1", h);
        if (!res || res->status != 200) {
            state.SkipWithError("no view");
            break;
        }
        bytes += res->body.size();
        if (state.range(0) == 0) continue;
        const std::string where = state.range(0) == 2 ? "?" + window : "";
        for (const char* path : {"/api/scopes", "/api/scope/parade.png", "/api/scope/vectorscope.png"}) {
            auto s = client.Get(std::string(path) + where, h);
            if (!s || s->status != 200) state.SkipWithError("no scopes");
        }
    }
    Post(client, h, R"({"page":0,"control":1107,"action":"click"})", state);
    state.counters["cores"] = std::thread::hardware_concurrency();
    state.counters["bytes"] = benchmark::Counter(static_cast<double>(bytes), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_TypeThenViewUhd)->ArgName("scopes")->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

// A pan at 1:1: the window in view moved by 40 pixels, rendered and sent.
void BM_PanUhd(benchmark::State& state) {
    Editor& e = UhdEditor();
    if (e.port == 0) {
        state.SkipWithError("tintrix edit did not start");
        return;
    }
    httplib::Client client("127.0.0.1", e.port);
    AsThePageConnects(client, false);
    const httplib::Headers h{{"X-Tintrix-Token", e.token}};
    int i = 0;
    for (auto _ : state) {
        const int x = 40 * (i++ % 50);
        auto res = client.Get("/api/view.png?x=" + std::to_string(x) + "&y=600&w=1600&h=900&scale=1", h);
        if (!res || res->status != 200) state.SkipWithError("no view");
    }
    state.counters["cores"] = std::thread::hardware_concurrency();
}
BENCHMARK(BM_PanUhd)->Unit(benchmark::kMillisecond)->UseRealTime();

// From the start of `tintrix edit` on a UHD picture to its first picture at fit (1600 x 900) in
// hand: the program's start, the picture's reading and the first view.
void BM_FirstPictureUhd(benchmark::State& state) {
    UhdEditor();  // the picture file is written once, outside the timing
    for (auto _ : state) {
        Editor e(3840, 2160, "first");
        httplib::Client client("127.0.0.1", e.port);
        const httplib::Headers h{{"X-Tintrix-Token", e.token}};
        auto res = client.Get("/api/view.png?x=0&y=0&w=3840&h=2160&scale=0.4166666667", h);
        if (e.port == 0 || !res || res->status != 200) state.SkipWithError("no first picture");
    }
}
BENCHMARK(BM_FirstPictureUhd)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

// The scopes alone of a graded UHD picture, in process, on every core.
void BM_ScopesUhd(benchmark::State& state) {
    OutputImage image;
    image.width = 3840;
    image.height = 2160;
    image.channels = 4;
    image.pixels.resize(static_cast<std::size_t>(image.width) * image.height * 4);
    for (std::size_t i = 0; i < image.pixels.size(); ++i) image.pixels[i] = static_cast<float>(i % 1031) / 1030.0f;
    const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    for (auto _ : state) benchmark::DoNotOptimize(ComputeScopes(image, cores));
    state.counters["cores"] = cores;
}
BENCHMARK(BM_ScopesUhd)->Unit(benchmark::kMillisecond)->UseRealTime();

// The material editor's sample beside it.
void BM_Sample(benchmark::State& state) {
    Editor& e = TheEditor();
    if (e.port == 0) {
        state.SkipWithError("tintrix edit did not start");
        return;
    }
    httplib::Client client("127.0.0.1", e.port);
    AsThePageConnects(client, false);
    const httplib::Headers h{{"X-Tintrix-Token", e.token}};
    for (auto _ : state) {
        auto res = client.Get("/api/preview/sample.png", h);
        if (!res || res->status != 200) state.SkipWithError("no sample");
    }
}
BENCHMARK(BM_Sample)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
BENCHMARK_MAIN();
