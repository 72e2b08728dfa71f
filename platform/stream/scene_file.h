// Scene files: objects with everything they reference, in the chunked stream of stream.h.
//
// Layout (chunk ids in hex):
//   5400 header: magic "TXSC", format version (32 bits)
//   5410 object, once per object, numbered from 0 in file order; holds
//        0001 class: super class id, class id part A, part B (32 bits each)
//        0002 references: one signed 32-bit object number per reference, -1 for none
//        0003 data: the chunks the object's Save wrote (for parameter blocks, the host's own)
//   5420 roots: the object numbers of the roots
// Chunks of other ids are skipped, at the top level and inside objects.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>
#include "platform/core/ref.h"
#pragma GCC visibility push(default)

constexpr std::uint32_t kSceneFormatVersion = 1;

// The chunk ids of the layout above.
constexpr std::uint16_t kSceneHeaderChunk = 0x5400;
constexpr std::uint16_t kSceneObjectChunk = 0x5410;
constexpr std::uint16_t kSceneRootsChunk = 0x5420;
constexpr std::uint16_t kSceneClassChunk = 0x0001;
constexpr std::uint16_t kSceneRefsChunk = 0x0002;
constexpr std::uint16_t kSceneDataChunk = 0x0003;
// References may chain this deep from a root; deeper scenes are refused rather than risking the
// stack of the reference system's recursive deletion and notification.
constexpr int kMaxReferenceDepth = 1000;

// Writes `roots` and everything they reference into `out`. Every object's class must be in the
// ClassDirectory, so that the file can be read back. On failure `out` is left empty.
PLATFORM_API bool SaveScene(const std::vector<ReferenceTarget*>& roots, std::vector<unsigned char>& out,
                            std::string& error);

// Reads a scene: creates every object (loading TRUE), restores the references, runs each object's
// Load and then the post-load callbacks, and returns the roots, which the caller now owns (see
// DeleteSceneRoots). On failure nothing is left behind: every object made so far is disposed of,
// `roots` is empty and `error` says what is wrong with the data.
PLATFORM_API bool LoadScene(const unsigned char* data, std::size_t size, std::vector<ReferenceTarget*>& roots,
                            std::string& error);

// The same through files. Saving writes a temporary file beside `path` and renames it into place,
// so a failed save leaves the old file as it was (see output_file.h). Error texts do not repeat the path.
PLATFORM_API bool SaveSceneFile(const std::string& path, const std::vector<ReferenceTarget*>& roots,
                                std::string& error);
PLATFORM_API bool LoadSceneFile(const std::string& path, std::vector<ReferenceTarget*>& roots, std::string& error);

// The bytes of a scene file: a regular file of at most 1 GiB, so that a folder, a device or a
// runaway file is refused before anything is read.
PLATFORM_API bool ReadSceneFile(const std::string& path, std::vector<unsigned char>& bytes, std::string& error);

// Disposes of loaded roots. A root that another object references is freed through that reference,
// so only the roots nothing references are deleted here. Clears `roots`.
PLATFORM_API void DeleteSceneRoots(std::vector<ReferenceTarget*>& roots);

#pragma GCC visibility pop
