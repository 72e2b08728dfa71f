// The files a colour config comes from and the files it names (LUTs, CDLs), taken only when they
// are regular files of a bounded size. OpenColorIO reads a file it is given to the end, whatever it
// is: a FIFO would hold the reading thread for ever and a device such as /dev/zero would fill the
// memory.
#pragma once
#include <cstdint>
#include <string>
#include <vector>
#include <OpenColorIO/OpenColorIO.h>

// A config is YAML text: the largest ones in use (studio ACES configs of some thousand spaces) are
// a few MB. OpenColorIO's load grows with the square of the number of spaces (about 2 MB and 8 to
// 12 seconds for 16,000), so a config anywhere near this bound could not be loaded in useful time.
inline constexpr std::uint64_t kMaxConfigBytes = std::uint64_t{64} << 20;
// The largest LUTs in use, a 129-point 3D LUT written as text (.cube, CLF), are about 60 MB; a
// sparse half-float 1D LUT or a CDL file is far smaller. Four times the largest leaves room for
// any real LUT and stops a device or a runaway file long before the memory does.
inline constexpr std::uint64_t kMaxLutBytes = std::uint64_t{256} << 20;

// The content of the config file `path`, read through one descriptor that was opened without
// waiting (a FIFO or a device never blocks the open) and found to be a regular file of at most
// kMaxConfigBytes. Throws InputError with the reason ("the file is a FIFO, not a regular file");
// the caller names the file.
std::string ReadConfigText(const std::string& path);

// Every file name a FileTransform of the config text `configText` holds, wherever it stands (a
// colour space, active or not, a look, a view or named transform, a group in any of them), as
// written, each once. Read from the YAML rather than from OpenColorIO's objects: these are found
// by name only, each through the whole list, which for a config of many thousand spaces would
// take far longer than the load itself. Throws InputError when the YAML cannot be read.
std::vector<std::string> FilesNamedIn(const std::string& configText);

// Throws InputError naming `configPath` and the file when one of `files`, found as OpenColorIO will
// find it (the config's search path and context), is not a regular file of at most kMaxLutBytes.
// A name that finds no file is left to OpenColorIO, which says so when a conversion needs it.
// OpenColorIO opens the file again by its name and offers no way to be handed an open one, so
// this runs just before each processor is built, leaving the least time for the file to change.
void CheckNamedFiles(const OCIO_NAMESPACE::Config& config, const std::vector<std::string>& files,
                     const std::string& configPath);
