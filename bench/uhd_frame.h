// The benchmarks' source frame: a 3840 x 2160 float RGBA image, written once to a temporary EXR and
// read back as the host's bitmap map reads any input of apply. Smooth ramps in every channel, so
// that every pixel is a different colour.
#pragma once
#include <OpenImageIO/imageio.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/maps/bitmap_map.h"

constexpr int kWidth = 3840, kHeight = 2160;

inline BitmapMap* UhdFrame() {
    static BitmapMap* frame = [] {
        std::vector<float> pixels(static_cast<std::size_t>(kWidth) * kHeight * 4);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                float* p = &pixels[(static_cast<std::size_t>(y) * kWidth + x) * 4];
                const float u = static_cast<float>(x) / kWidth, v = static_cast<float>(y) / kHeight;
                p[0] = u;
                p[1] = v;
                p[2] = 0.5f * (u + v);
                p[3] = 1.0f - 0.5f * u * v;
            }
        const std::string path =
            (std::filesystem::temp_directory_path() / ("tintrix_bench_frame_" + std::to_string(::getpid()) + ".exr"))
                .string();
        OIIO::ImageSpec layout(kWidth, kHeight, 4, OIIO::TypeDesc::FLOAT);
        auto out = OIIO::ImageOutput::create(path);
        if (!out || !out->open(path, layout) || !out->write_image(OIIO::TypeDesc::FLOAT, pixels.data()) || !out->close()) {
            std::fprintf(stderr, "bench: cannot write %s\n", path.c_str());
            std::exit(1);
        }
        out.reset();
        std::string error;
        BitmapMap* map = BitmapMap::Load(path, error);
        std::filesystem::remove(path);
        if (!map) {
            std::fprintf(stderr, "bench: %s\n", error.c_str());
            std::exit(1);
        }
        return map;
    }();
    return frame;
}

