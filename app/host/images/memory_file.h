// Images on pipes: standard input read into, and standard output written from, an anonymous file
// in memory (memfd), which the image library opens by a path as it opens any file. Readers find
// the format from the bytes; writers take it from the name of the format.
#pragma once
#include <string>

class MemoryFile {
public:
    // Throws InputError when the system has no memory file to give.
    MemoryFile();
    ~MemoryFile();
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;

    // The path that opens this file: /proc/self/fd/N.
    const std::string& Path() const { return path_; }
    // Everything on standard input, with the modification time of the epoch, so that nothing
    // written from it is dated by the moment it was read. Throws InputError.
    void FillFromStandardInput();
    // Writes the file's bytes to standard output and flushes it. Throws InputError.
    void CopyToStandardOutput() const;

private:
    int fd_ = -1;
    std::string path_;
};
