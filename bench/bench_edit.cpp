// The editor's round trip as the page makes it: a typed value goes to `tintrix edit` and the
// 512 x 512 preview through the map comes back as a PNG, over the loopback interface. The program
// runs as a child, as a person runs it; its start is not measured.
#include <benchmark/benchmark.h>
#include <OpenImageIO/imageio.h>
#include <httplib.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Editor {
    pid_t pid = -1;
    int port = 0;
    std::string token;
    fs::path folder;

    Editor() {
        folder = fs::temp_directory_path() / ("tintrix-bench-edit-" + std::to_string(getpid()));
        fs::create_directories(folder);
        const std::string image = (folder / "frame.png").string();
        const int size = 512;
        std::vector<unsigned char> pixels(size * size * 3);
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) {
                unsigned char* p = &pixels[(y * size + x) * 3];
                p[0] = static_cast<unsigned char>(x / 2);
                p[1] = static_cast<unsigned char>(y / 2);
                p[2] = static_cast<unsigned char>((x + y) / 4);
            }
        auto out = OIIO::ImageOutput::create(image);
        OIIO::ImageSpec spec(size, size, 3, OIIO::TypeDesc::UINT8);
        if (!out || !out->open(image, spec) || !out->write_image(OIIO::TypeDesc::UINT8, pixels.data()) || !out->close())
            return;

        int fds[2];
        if (pipe(fds) != 0) return;
        const std::string program = std::string(TX_BUILD_DIR) + "/bin/tintrix";
        pid = fork();
        if (pid == 0) {
            dup2(fds[1], 1);
            close(fds[0]);
            execl(program.c_str(), program.c_str(), "edit", "--image", image.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        std::string line;
        char c;
        while (read(fds[0], &c, 1) == 1 && c != '\n') line += c;
        close(fds[0]);
        std::smatch m;
        if (std::regex_match(line, m, std::regex(R"(^tintrix edit: http://127\.0\.0\.1:(\d+)/\?token=([0-9a-f]+)$)"))) {
            port = std::stoi(m[1]);
            token = m[2];
        }
    }
    ~Editor() {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
        std::error_code ec;
        fs::remove_all(folder, ec);
    }
};

Editor& TheEditor() {
    static Editor editor;
    return editor;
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
    client.set_keep_alive(true);
    client.set_tcp_nodelay(true);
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
    }
    Post(client, h, R"({"page":0,"control":1107,"action":"click"})", state);
    state.counters["png_bytes"] = benchmark::Counter(static_cast<double>(bytes), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_TypeThenPreview512)->Unit(benchmark::kMillisecond)->UseRealTime();

// The material editor's sample beside it.
void BM_Sample(benchmark::State& state) {
    Editor& e = TheEditor();
    if (e.port == 0) {
        state.SkipWithError("tintrix edit did not start");
        return;
    }
    httplib::Client client("127.0.0.1", e.port);
    client.set_keep_alive(true);
    client.set_tcp_nodelay(true);
    const httplib::Headers h{{"X-Tintrix-Token", e.token}};
    for (auto _ : state) {
        auto res = client.Get("/api/preview/sample.png", h);
        if (!res || res->status != 200) state.SkipWithError("no sample");
    }
}
BENCHMARK(BM_Sample)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
BENCHMARK_MAIN();
