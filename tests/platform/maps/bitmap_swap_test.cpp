// A picture's path swapped for a FIFO between a look at it and its open: the reader must not wait
// for a writer that never comes. The swap is made by this program's own stat, which every stat of
// the process reaches, at the moment the reader looks.
#include <gtest/gtest.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <OpenImageIO/imageio.h>
#include <atomic>
#include <chrono>
#include <future>
#include <string>

#include "platform/maps/bitmap_map.h"
#include "tests/support/temp_folder.h"

namespace {

std::atomic<const char*> swapOnStat{nullptr};

}  // namespace

// Looks as the C library's stat does, then, for the path set above, puts a FIFO in the file's place.
extern "C" int stat(const char* path, struct stat* st) {
    using Stat = int (*)(const char*, struct stat*);
    static const Stat real = reinterpret_cast<Stat>(dlsym(RTLD_NEXT, "stat"));
    const int result = real(path, st);
    const char* target = swapOnStat.load();
    if (target && std::string(path) == target && swapOnStat.exchange(nullptr)) {
        unlink(path);
        mkfifo(path, 0600);
    }
    return result;
}

namespace {

TEST(BitmapSwap, APathSwappedForAFifoAfterALookIsNeitherWaitedOnNorReadAsTheFifo) {
    TempFolder folder("tintrix_swap");
    const std::string path = folder.PathOf("plate.png");
    const unsigned char grey[3] = {128, 128, 128};
    auto out = OIIO::ImageOutput::create(path);
    ASSERT_TRUE(out && out->open(path, OIIO::ImageSpec(1, 1, 3, OIIO::TypeDesc::UINT8)));
    ASSERT_TRUE(out->write_image(OIIO::TypeDesc::UINT8, grey) && out->close());

    swapOnStat = path.c_str();
    auto read = std::async(std::launch::async, [&] {
        std::string error;
        BitmapMap* map = BitmapMap::Load(path, error);
        if (map) map->DeleteThis();
        return map != nullptr;
    });
    bool ended = read.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    EXPECT_TRUE(ended) << "the reader waits in the open of the FIFO";
    // Let a stuck open go: a writer comes and leaves, and the reader meets the end (as often as
    // the reader opens the name again).
    for (int i = 0; !ended && i < 200; ++i) {
        const int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) close(fd);
        ended = read.wait_for(std::chrono::milliseconds(100)) == std::future_status::ready;
    }
    ASSERT_TRUE(ended) << "the reader could not be let go";
    // Opened once, before any swap could happen, the file is read whole.
    EXPECT_TRUE(read.get());
    swapOnStat = nullptr;
}

}  // namespace
