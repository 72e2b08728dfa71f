/*
 * Checks input and output paths, then writes a finished image through a temporary file. WriteImage
 * builds the file's spec from the `like` bitmap where there is one, writes to a hidden name in the
 * target's folder and renames the result over the target. From TrackTemp until that rename or a
 * removal, `pendingTemp` holds the temporary name, which is how the signal handler knows what to
 * delete.
 */
#include "image_out.h"

#include <sys/stat.h>
#include <unistd.h>
#include <OpenImageIO/imageio.h>
#include <csignal>
#include <cstdio>
#include "cli.h"
#include "platform/maps/bitmap_spec.h"

namespace {

// "/x/a.png" gives "/x" and "a.png" gives "."; "/a.png" needs its own case, since cutting at slash
// 0 would leave an empty name.
std::string FolderOf(const std::string& path) {
    auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// An empty or unlisted name gives UNKNOWN, which WriteImage takes as leave the spec's type alone.
OIIO::TypeDesc DepthType(const std::string& depth) {
    if (depth == "uint8") return OIIO::TypeDesc::UINT8;
    if (depth == "uint16") return OIIO::TypeDesc::UINT16;
    if (depth == "half") return OIIO::TypeDesc::HALF;
    if (depth == "float") return OIIO::TypeDesc::FLOAT;
    return OIIO::TypeDesc::UNKNOWN;
}

// The temporary file being written, removed if the run is interrupted.
char pendingTemp[4096];

// An empty first byte means no file is pending. Restoring the default action before raising the
// signal again lets it end the process as if it had not been caught.
extern "C" void RemovePendingTemp(int sig) {
    if (pendingTemp[0]) unlink(pendingTemp);
    signal(sig, SIG_DFL);
    raise(sig);
}

void TrackTemp(const std::string& path) {
    static bool installed = false;
    if (!installed) {
        installed = true;
        signal(SIGINT, RemovePendingTemp);
        signal(SIGTERM, RemovePendingTemp);
        signal(SIGHUP, RemovePendingTemp);
    }
    std::snprintf(pendingTemp, sizeof pendingTemp, "%s", path.c_str());
}

}  // namespace

void CheckOutputPath(const std::string& out) {
    std::string folder = FolderOf(out);
    struct stat st{};
    if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        throw CliError(out + ": the folder '" + folder + "' does not exist");
    if (access(folder.c_str(), W_OK) != 0) throw CliError(out + ": the folder '" + folder + "' is not writable");
    if (stat(out.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) throw CliError(out + ": is a folder");
    auto writer = OIIO::ImageOutput::create(out);
    if (!writer) {
        // Fetching the library's message also clears it, so it does not turn up in a later,
        // unrelated error.
        OIIO::geterror();
        throw CliError(out + ": no image format writes files of this name (unsupported extension)");
    }
}

void CheckInputImage(const std::string& in) {
    struct stat st{};
    if (stat(in.c_str(), &st) != 0) throw CliError(in + ": no such file");
    if (S_ISDIR(st.st_mode)) throw CliError(in + ": is a folder, not an image");
    auto reader = OIIO::ImageInput::open(in);
    if (!reader) {
        std::string why = OIIO::geterror();
        throw CliError(in + ": not an image file that can be read" + (why.empty() ? "" : " (" + why + ")"));
    }
}

std::string WriteImage(const std::string& out, const OutputImage& image, const BitmapMap* like, const std::string& depth) {
    OIIO::ImageSpec spec(image.width, image.height, image.channels, OIIO::TypeDesc::FLOAT);
    if (like && like->GetFileSpec()) {
        const OIIO::ImageSpec& in = like->GetFileSpec()->spec;
        spec = in;  // the input's metadata travels
        // The copied spec still describes the input's layout, so size, channels and tiling are
        // reset to match the pixels being written. Alpha is index 3 with four channels and absent
        // (-1) with three.
        spec.width = image.width;
        spec.height = image.height;
        spec.nchannels = image.channels;
        spec.channelformats.clear();
        spec.default_channel_names();
        spec.alpha_channel = image.channels == 4 ? 3 : -1;
        spec.z_channel = -1;
        spec.tile_width = spec.tile_height = spec.tile_depth = 0;
        spec.depth = 1;
    }
    if (OIIO::TypeDesc t = DepthType(depth); t != OIIO::TypeDesc::UNKNOWN) {
        spec.set_format(t);
        // A bit count copied from the input describes the old samples and could contradict the
        // type just set.
        spec.erase_attribute("oiio:BitsPerSample");
    }
    // The output keeps the input's kind of alpha (the copied spec says when it was straight); an
    // image made from nothing has straight alpha. So values are written as they are.
    if (!like) spec.attribute("oiio:UnassociatedAlpha", 1);

    auto writer = OIIO::ImageOutput::create(out);
    if (!writer) throw CliError(out + ": unsupported output format");
    // For "/x/a.png" and process 42 this is "/x/.a.png.tmp42". Staying in the target's folder
    // keeps the rename within one filesystem. The writer was created from `out`, because this
    // name's ending tells no format.
    const std::string temp = FolderOf(out) + "/." + out.substr(out.find_last_of('/') + 1) + ".tmp" +
                             std::to_string(getpid());
    TrackTemp(temp);
    bool ok = writer->open(temp, spec);
    const std::string written = ok ? writer->spec().format.c_str() : "";
    // Closing counts towards success, since a format may write its last data only then.
    ok = ok && writer->write_image(OIIO::TypeDesc::FLOAT, image.pixels.data()) && writer->close();
    if (!ok) {
        // The message belongs to the writer, so it is fetched before the writer is released.
        std::string why = writer->geterror();
        writer.reset();
        std::remove(temp.c_str());
        pendingTemp[0] = '\0';
        throw CliError(out + ": cannot write the image" + (why.empty() ? "" : ": " + why));
    }
    writer.reset();
    bool moved = std::rename(temp.c_str(), out.c_str()) == 0;
    if (!moved) std::remove(temp.c_str());
    pendingTemp[0] = '\0';
    if (!moved) throw CliError(out + ": cannot move the finished image into place");
    return written;
}
