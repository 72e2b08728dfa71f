// The PNG chunk walk on files made byte by byte: which heads it hands on, whether each is whole,
// and where it stops.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>
#include "platform/imageio/png_chunk_walk.h"
#include "tests/support/temp_folder.h"

namespace {

const std::string kSignature("\x89PNG\r\n\x1a\n", 8);

// The length is big-endian and counts the data alone, so a chunk takes 12 bytes more than its
// data: 13 bytes of IHDR data make 25. "CRC!" merely fills the four checksum bytes, which the walk
// therefore must not verify.
std::string Chunk(const std::string& type, const std::string& data) {
    const auto n = static_cast<std::uint32_t>(data.size());
    std::string c;
    c += static_cast<char>(n >> 24);
    c += static_cast<char>(n >> 16);
    c += static_cast<char>(n >> 8);
    c += static_cast<char>(n);
    return c + type + data + "CRC!";
}

struct Walked {
    bool signature = false;
    std::vector<std::string> heads;  // "TYPE LENGTH" and " cut" when not whole
};

// The default stopAt is empty and equals no four-letter type, so the walk then runs to its natural
// end.
Walked Walk(const TempFolder& folder, const std::string& bytes, const std::string& stopAt = "") {
    const std::string path = folder.PathOf("walk.png");
    // The temporary stream is closed at the end of this statement, so the bytes are in the file
    // before it is opened for reading.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    Walked w;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    EXPECT_GE(fd, 0);
    w.signature = HasPngSignature(fd);
    WalkPngChunks(fd, static_cast<off_t>(bytes.size()), [&](const PngChunkHead& c) {
        const std::string type(c.type, 4);
        // Recorded before the answer is given, so the head that stops the walk is still in the
        // list.
        w.heads.push_back(type + " " + std::to_string(c.length) + (c.whole ? "" : " cut"));
        return type != stopAt;
    });
    ::close(fd);
    return w;
}

}  // namespace

TEST(PngChunkWalk, HandsOnEachHeadInsideTheFileAndSaysWhetherItIsWhole) {
    TempFolder folder("tx_png_walk");
    // 79 bytes: 8 of signature, then 25, 16, 18 and 12. Cutting 1 leaves IEND's head but not its
    // full CRC, so it is reported as cut; cutting 6 leaves less than the 8 bytes of a head, so
    // IEND is not reported.
    const std::string whole = kSignature + Chunk("IHDR", std::string(13, 'h')) + Chunk("gAMA", "gama") +
                              Chunk("IDAT", "pixels") + Chunk("IEND", "");
    struct Case {
        const char* name;
        std::string bytes;
        bool signature;
        std::vector<std::string> heads;
    };
    const Case cases[] = {
        {"a whole file", whole, true, {"IHDR 13", "gAMA 4", "IDAT 6", "IEND 0"}},
        {"cut inside the last CRC", whole.substr(0, whole.size() - 1), true, {"IHDR 13", "gAMA 4", "IDAT 6", "IEND 0 cut"}},
        {"cut inside a head", whole.substr(0, whole.size() - 6), true, {"IHDR 13", "gAMA 4", "IDAT 6"}},
        {"cut inside data", whole.substr(0, 8 + 25 + 8 + 2), true, {"IHDR 13", "gAMA 4 cut"}},
        {"a length past the end", kSignature + std::string("\x7f\xff\xff\xffIDAT", 8) + "xx",
         true, {"IDAT 2147483647 cut"}},
        {"the signature alone", kSignature, true, {}},
        {"not a PNG", "GIF89a" + std::string(30, 'x'), false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Walked w = Walk(folder, c.bytes);
        EXPECT_EQ(w.signature, c.signature);
        // Without the signature the heads are left open, as the bytes after it mean nothing.
        if (c.signature) {
            EXPECT_EQ(w.heads, c.heads);
        }
    }
}

TEST(PngChunkWalk, StopsWhereTheVisitorSays) {
    TempFolder folder("tx_png_walk");
    const std::string bytes = kSignature + Chunk("IHDR", "h") + Chunk("sRGB", "s") + Chunk("IEND", "");
    EXPECT_EQ(Walk(folder, bytes, "sRGB").heads, (std::vector<std::string>{"IHDR 1", "sRGB 1"}));
}
