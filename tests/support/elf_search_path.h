// The folders an ELF file asks the dynamic loader to search for its libraries (DT_RUNPATH and the
// older DT_RPATH), read from the file's dynamic section, for tests that check where built files
// may load code from.
#pragma once
#include <elf.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

struct ElfSearchPath {
    bool dynamic = false;                // a program or shared object the loader reads
    std::vector<std::string> entries;    // RUNPATH then RPATH, split at ':' (an empty entry stays)
    std::vector<std::string> needed;     // the DT_NEEDED names
};

// Nothing when `path` is not a 64-bit little-endian ELF file that can be read whole.
inline std::optional<ElfSearchPath> ReadElfSearchPath(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    char magic[SELFMAG] = {};
    if (!in.read(magic, SELFMAG) || std::memcmp(magic, ELFMAG, SELFMAG) != 0) return std::nullopt;
    in.seekg(0);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() < sizeof(Elf64_Ehdr)) return std::nullopt;
    Elf64_Ehdr eh;
    std::memcpy(&eh, bytes.data(), sizeof eh);
    if (eh.e_ident[EI_CLASS] != ELFCLASS64 || eh.e_ident[EI_DATA] != ELFDATA2LSB) return std::nullopt;
    const auto section = [&](std::size_t i) -> std::optional<Elf64_Shdr> {
        const std::size_t at = eh.e_shoff + i * sizeof(Elf64_Shdr);
        if (eh.e_shentsize != sizeof(Elf64_Shdr) || i >= eh.e_shnum || at + sizeof(Elf64_Shdr) > bytes.size())
            return std::nullopt;
        Elf64_Shdr sh;
        std::memcpy(&sh, bytes.data() + at, sizeof sh);
        return sh;
    };
    ElfSearchPath result;
    result.dynamic = eh.e_type == ET_EXEC || eh.e_type == ET_DYN;
    std::vector<std::string> rpath;
    for (std::size_t i = 0; i < eh.e_shnum; ++i) {
        const auto dyn = section(i);
        if (!dyn || dyn->sh_type != SHT_DYNAMIC) continue;
        const auto strings = section(dyn->sh_link);
        if (!strings || dyn->sh_offset + dyn->sh_size > bytes.size() ||
            strings->sh_offset + strings->sh_size > bytes.size())
            return std::nullopt;
        const auto text = [&](Elf64_Xword offset) -> std::string {
            if (offset >= strings->sh_size) return {};
            const char* s = bytes.data() + strings->sh_offset + offset;
            return std::string(s, strnlen(s, strings->sh_size - offset));
        };
        const auto split = [](const std::string& list, std::vector<std::string>& out) {
            std::size_t start = 0;
            for (std::size_t colon; (colon = list.find(':', start)) != std::string::npos; start = colon + 1)
                out.push_back(list.substr(start, colon - start));
            out.push_back(list.substr(start));
        };
        for (std::size_t at = 0; at + sizeof(Elf64_Dyn) <= dyn->sh_size; at += sizeof(Elf64_Dyn)) {
            Elf64_Dyn d;
            std::memcpy(&d, bytes.data() + dyn->sh_offset + at, sizeof d);
            if (d.d_tag == DT_NULL) break;
            if (d.d_tag == DT_RUNPATH) split(text(d.d_un.d_val), result.entries);
            if (d.d_tag == DT_RPATH) split(text(d.d_un.d_val), rpath);
            if (d.d_tag == DT_NEEDED) result.needed.push_back(text(d.d_un.d_val));
        }
    }
    result.entries.insert(result.entries.end(), rpath.begin(), rpath.end());
    return result;
}

// Whether the loader resolves `entry` the same from every working folder: an absolute folder, or
// one under $ORIGIN (the file's own folder). An empty entry and a relative one mean the current
// folder.
inline bool IsFixedSearchFolder(const std::string& entry) {
    if (entry.empty()) return false;
    if (entry[0] == '/') return true;
    for (const char* origin : {"$ORIGIN", "${ORIGIN}"}) {
        const std::size_t n = std::strlen(origin);
        if (entry.compare(0, n, origin) == 0 && (entry.size() == n || entry[n] == '/')) return true;
    }
    return false;
}

// Every program and shared object under `root` (but in `skipFolders`, named from `root`), and
// those of their search folders that are not fixed, as "file: 'entry'" lines.
struct SearchFolderCheck {
    std::vector<std::string> read;     // the files read, from `root`
    std::vector<std::string> unfixed;
    bool Read(const std::string& file) const { return std::find(read.begin(), read.end(), file) != read.end(); }
    std::string Unfixed() const {
        std::string s;
        for (const std::string& l : unfixed) s += "\n  " + l;
        return s;
    }
};

inline SearchFolderCheck CheckSearchFolders(const std::filesystem::path& root, const std::vector<std::string>& skipFolders) {
    namespace fs = std::filesystem;
    SearchFolderCheck check;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, fs::directory_options::skip_permission_denied, ec);
         it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (ec) break;
        const std::string rel = fs::relative(it->path(), root).string();
        if (it->is_directory() && std::find(skipFolders.begin(), skipFolders.end(), rel) != skipFolders.end()) {
            it.disable_recursion_pending();
            continue;
        }
        if (!fs::is_regular_file(it->symlink_status())) continue;
        const auto elf = ReadElfSearchPath(it->path().string());
        if (!elf || !elf->dynamic) continue;
        check.read.push_back(rel);
        for (const std::string& entry : elf->entries)
            if (!IsFixedSearchFolder(entry))
                check.unfixed.push_back(rel + ": '" + entry + "'" + (entry.empty() ? " (empty)" : ""));
    }
    return check;
}
