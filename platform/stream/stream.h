// The scene stream: objects write and read their data as nested chunks.
//
// A chunk is a 16-bit id and a 32-bit length, both little-endian, then its content. The length counts
// the 6-byte header too; its top bit marks a chunk whose content is a list of chunks rather than
// bytes. Both streams work on memory; files are read and written whole at the edge (scene_file.h).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>
#include "platform/core/ioresult.h"
#include "platform/core/ref.h"
#pragma GCC visibility push(default)

using USHORT = std::uint16_t;

constexpr int kMaxChunkDepth = 64;
constexpr std::uint32_t kChunkHeaderSize = 6;
constexpr std::uint32_t kChunkHoldsChunks = 0x80000000u;

// Writes chunks into a memory buffer. A chunk holds either bytes or chunks, never both. After the
// first failed call every later call fails too, and Error() says what went wrong.
class ISave {
public:
    virtual ~ISave() = default;
    virtual IOResult BeginChunk(USHORT id);
    // Closes the innermost open chunk.
    virtual IOResult EndChunk();
    // Appends to the innermost open chunk; `written` (may be null) receives the count written.
    virtual IOResult Write(const void* buf, ULONG nbytes, ULONG* written);

    // Host side.
    int Depth() const { return static_cast<int>(open_.size()); }
    // Chunks open at `depth` and below belong to the host: the object being saved can neither write
    // into them directly nor close them.
    void SetBaseDepth(int depth) { base_ = depth; }
    bool Failed() const { return !error_.empty(); }
    const std::string& Error() const { return error_; }
    const std::vector<unsigned char>& Buffer() const { return buf_; }

private:
    struct Open {
        USHORT id;
        std::size_t start;
        bool hasBytes;
        bool hasChunks;
    };
    IOResult Fail(std::string why);

    std::vector<unsigned char> buf_;
    std::vector<Open> open_;
    int base_ = 0;
    std::string error_;
};

class ILoad;

// Work to do once the whole scene has been read, such as converting old data. Callbacks run in
// ascending Priority, in order of registration within one priority.
class PostLoadCallback : public MaxHeapOperators {
public:
    virtual ~PostLoadCallback() = default;
    virtual void proc(ILoad* iload) = 0;
    virtual int Priority() { return 5; }
    virtual INT_PTR Execute(int cmd, std::uintptr_t arg1 = 0, std::uintptr_t arg2 = 0, std::uintptr_t arg3 = 0) {
        (void)cmd; (void)arg1; (void)arg2; (void)arg3; return 0;
    }
};

// Reads chunks from a memory buffer, which the caller keeps alive. Every header is checked against
// the end of its parent before anything is read; malformed data gives IO_ERROR and Error() tells
// why, with the byte offset.
class ILoad {
public:
    ILoad(const unsigned char* data, std::size_t size);
    // Frees callbacks that were registered but never run.
    virtual ~ILoad();
    ILoad(const ILoad&) = delete;
    ILoad& operator=(const ILoad&) = delete;

    // Opens the next chunk of the current level: IO_OK, IO_END when the level has no more chunks,
    // IO_ERROR for malformed data or a level that holds bytes.
    virtual IOResult OpenChunk();
    // Id of the innermost open chunk; 0 when none is open.
    virtual USHORT CurChunkID();
    // Reads exactly `nbytes` from the innermost open chunk, or nothing and IO_ERROR when fewer are left.
    virtual IOResult Read(void* buf, ULONG nbytes, ULONG* nread);
    // Closes the innermost open chunk; the next OpenChunk continues after it.
    virtual IOResult CloseChunk();
    virtual void RegisterPostLoadCallback(PostLoadCallback* cb);

    // Host side.
    // Bytes of the innermost open chunk's content: all of it, and what Read has not consumed yet.
    std::size_t ContentBegin() const;
    std::size_t ContentEnd() const;
    std::size_t Remaining() const;
    bool CurChunkHoldsChunks() const;
    int Depth() const { return static_cast<int>(open_.size()); }
    // Closes every chunk and makes [begin, end) of the buffer the top level, a list of chunks.
    void Restrict(std::size_t begin, std::size_t end);
    // Runs every registered callback (and any they register) by priority; the host frees the
    // conversion callbacks it made itself, the others free themselves.
    void RunPostLoadCallbacks();
    // Frees the registered callbacks without running them.
    void DropPostLoadCallbacks();
    std::size_t PendingPostLoadCallbacks() const { return callbacks_.size(); }
    const std::string& Error() const { return error_; }
    void ClearError() { error_.clear(); }

private:
    struct Open {
        USHORT id;
        std::size_t begin;  // content
        std::size_t end;
        std::size_t pos;    // next byte to read, or next chunk header
        bool holdsChunks;
    };
    IOResult Fail(std::string why);

    const unsigned char* data_;
    std::size_t size_;
    std::size_t topBegin_, topEnd_, topPos_;
    std::vector<Open> open_;
    std::vector<PostLoadCallback*> callbacks_;
    std::string error_;
};

// Little-endian helpers for the platform's own chunk contents.
PLATFORM_API IOResult WriteU16(ISave* s, std::uint16_t v);
PLATFORM_API IOResult WriteU32(ISave* s, std::uint32_t v);
PLATFORM_API IOResult WriteF32(ISave* s, float v);
PLATFORM_API IOResult ReadU16(ILoad* l, std::uint16_t& v);
PLATFORM_API IOResult ReadU32(ILoad* l, std::uint32_t& v);
PLATFORM_API IOResult ReadF32(ILoad* l, float& v);

#pragma GCC visibility pop
