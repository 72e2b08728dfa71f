/*
 * Writes and reads nested chunks in memory, with a stack of open chunks on either side. The writer
 * reserves a header in BeginChunk and fills it in EndChunk, when the length is known; the reader
 * checks a header in OpenChunk, and from then on Read stays within that chunk's end. Closing a
 * chunk on the reading side moves its parent past it, whether or not the content was read. The
 * little-endian helpers go through Write and Read, so they follow the same limits and errors.
 */
#include "platform/stream/stream.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
// The host frees the conversion callbacks of legacy blocks that it runs.
#include "platform/pblock/legacy_pblock.h"

static std::string Hex(unsigned v) {
    char b[16];
    std::snprintf(b, sizeof b, "0x%04X", v);
    return b;
}

// ---- ISave

IOResult ISave::Fail(std::string why) {
    if (error_.empty()) error_ = std::move(why);
    return IO_ERROR;
}

IOResult ISave::BeginChunk(USHORT id) {
    if (Failed()) return IO_ERROR;
    if (Depth() >= kMaxChunkDepth)
        return Fail("chunk " + Hex(id) + " nests deeper than " + std::to_string(kMaxChunkDepth) + " levels");
    if (!open_.empty()) {
        Open& parent = open_.back();
        if (parent.hasBytes)
            return Fail("chunk " + Hex(id) + " begun inside chunk " + Hex(parent.id) + ", which holds bytes");
        parent.hasChunks = true;
    }
    // `start` is where the header will sit; its six bytes are only reserved now. In a buffer of 10
    // bytes, `start` is 10 and the content begins at 16.
    open_.push_back(Open{id, buf_.size(), false, false});
    buf_.resize(buf_.size() + kChunkHeaderSize);
    return IO_OK;
}

IOResult ISave::EndChunk() {
    if (Failed()) return IO_ERROR;
    if (Depth() <= base_) return Fail("EndChunk without an open chunk");
    Open c = open_.back();
    open_.pop_back();
    std::size_t len = buf_.size() - c.start;
    // The top bit of the length word is the flag for nested chunks, so a length has to stay below
    // it. A chunk begun at 10 that ends at 20 gets length 10, header included.
    if (len >= kChunkHoldsChunks) return Fail("chunk " + Hex(c.id) + " is larger than 2 GiB");
    std::uint32_t word = static_cast<std::uint32_t>(len) | (c.hasChunks ? kChunkHoldsChunks : 0u);
    unsigned char* h = &buf_[c.start];
    h[0] = static_cast<unsigned char>(c.id);
    h[1] = static_cast<unsigned char>(c.id >> 8);
    // Stored low byte first: length 10 becomes 0A 00 00 00, or 0A 00 00 80 if the chunk holds
    // chunks.
    for (int i = 0; i < 4; ++i) h[2 + i] = static_cast<unsigned char>(word >> (8 * i));
    return IO_OK;
}

IOResult ISave::Write(const void* buf, ULONG nbytes, ULONG* written) {
    if (written) *written = 0;
    if (Failed()) return IO_ERROR;
    if (Depth() <= base_) return Fail("Write outside a chunk");
    Open& c = open_.back();
    if (c.hasChunks) return Fail("bytes written into chunk " + Hex(c.id) + ", which holds chunks");
    // Comes before the null test and before hasBytes is set: an empty write may pass a null buffer
    // and leaves the chunk free to take chunks.
    if (nbytes == 0) return IO_OK;
    if (!buf) return Fail("Write from a null buffer");
    if (nbytes >= kChunkHoldsChunks || buf_.size() - c.start + nbytes >= kChunkHoldsChunks)
        return Fail("chunk " + Hex(c.id) + " is larger than 2 GiB");
    c.hasBytes = true;
    const auto* p = static_cast<const unsigned char*>(buf);
    buf_.insert(buf_.end(), p, p + nbytes);
    if (written) *written = nbytes;
    return IO_OK;
}

// ---- ILoad

ILoad::ILoad(const unsigned char* data, std::size_t size)
    : data_(data), size_(data ? size : 0), topBegin_(0), topEnd_(size_), topPos_(0) {}

ILoad::~ILoad() { DropPostLoadCallbacks(); }

IOResult ILoad::Fail(std::string why) {
    // Unlike in ISave, a failure does not block later calls, so the text is replaced and belongs
    // to the latest failure.
    error_ = std::move(why);
    return IO_ERROR;
}

IOResult ILoad::OpenChunk() {
    std::size_t pos = topPos_, end = topEnd_;
    if (!open_.empty()) {
        const Open& c = open_.back();
        pos = c.pos;
        end = c.end;
        if (!c.holdsChunks) {
            // EndChunk sets the flag only when a chunk was nested, so an empty list is stored like
            // an empty run of bytes; it has to read as a level at its end, not as an error.
            if (c.begin == c.end) return IO_END;
            return Fail("chunk " + Hex(c.id) + " at byte " + std::to_string(c.begin - kChunkHeaderSize) +
                        " holds bytes, not chunks");
        }
    }
    if (pos == end) return IO_END;
    if (end - pos < kChunkHeaderSize)
        return Fail("truncated chunk header at byte " + std::to_string(pos) + ": " + std::to_string(end - pos) +
                    " bytes left of 6");
    const unsigned char* h = data_ + pos;
    USHORT id = static_cast<USHORT>(h[0] | (h[1] << 8));
    std::uint32_t word = 0;
    for (int i = 0; i < 4; ++i) word |= static_cast<std::uint32_t>(h[2 + i]) << (8 * i);
    std::uint32_t len = word & ~kChunkHoldsChunks;
    std::string where = "chunk " + Hex(id) + " at byte " + std::to_string(pos);
    // A shorter length would put the end of the content before its begin, and the unsigned `c.end
    // - c.pos` in Read would wrap.
    if (len < kChunkHeaderSize) return Fail(where + ": length " + std::to_string(len) + " is shorter than its header");
    if (len > end - pos)
        return Fail(where + ": length " + std::to_string(len) + " runs past the end of its parent at byte " +
                    std::to_string(end));
    if (Depth() >= kMaxChunkDepth)
        return Fail(where + ": chunks nest deeper than " + std::to_string(kMaxChunkDepth) + " levels");
    open_.push_back(Open{id, pos + kChunkHeaderSize, pos + len, pos + kChunkHeaderSize, (word & kChunkHoldsChunks) != 0});
    return IO_OK;
}

USHORT ILoad::CurChunkID() { return open_.empty() ? 0 : open_.back().id; }

IOResult ILoad::Read(void* buf, ULONG nbytes, ULONG* nread) {
    if (nread) *nread = 0;
    if (open_.empty()) return Fail("Read outside a chunk");
    Open& c = open_.back();
    std::string where = "chunk " + Hex(c.id) + " at byte " + std::to_string(c.begin - kChunkHeaderSize);
    if (c.holdsChunks) return Fail(where + " holds chunks, not bytes");
    if (nbytes > c.end - c.pos)
        return Fail(where + ": " + std::to_string(nbytes) + " bytes wanted, " + std::to_string(c.end - c.pos) + " left");
    if (nbytes == 0) return IO_OK;
    if (!buf) return Fail("Read into a null buffer");
    std::memcpy(buf, data_ + c.pos, nbytes);
    c.pos += nbytes;
    if (nread) *nread = nbytes;
    return IO_OK;
}

IOResult ILoad::CloseChunk() {
    if (open_.empty()) return Fail("CloseChunk without an open chunk");
    std::size_t after = open_.back().end;
    open_.pop_back();
    (open_.empty() ? topPos_ : open_.back().pos) = after;
    return IO_OK;
}

void ILoad::RegisterPostLoadCallback(PostLoadCallback* cb) {
    if (cb) callbacks_.push_back(cb);
}

std::size_t ILoad::ContentBegin() const { return open_.empty() ? topBegin_ : open_.back().begin; }
std::size_t ILoad::ContentEnd() const { return open_.empty() ? topEnd_ : open_.back().end; }
std::size_t ILoad::Remaining() const {
    return open_.empty() ? topEnd_ - topPos_ : open_.back().end - open_.back().pos;
}
bool ILoad::CurChunkHoldsChunks() const { return open_.empty() || open_.back().holdsChunks; }

void ILoad::Restrict(std::size_t begin, std::size_t end) {
    open_.clear();
    // `end` is clamped first and `begin` to the result, so begin cannot pass end: (50, 200) on 100
    // bytes gives [50, 100). Registered callbacks and the error text are left as they are.
    topEnd_ = std::min(end, size_);
    topBegin_ = topPos_ = std::min(begin, topEnd_);
}

void ILoad::RunPostLoadCallbacks() {
    while (!callbacks_.empty()) {
        std::vector<PostLoadCallback*> round;
        // With `callbacks_` emptied first, whatever proc registers goes into a later round, even
        // with a lower priority, and the list being walked does not change.
        round.swap(callbacks_);
        std::vector<std::pair<int, PostLoadCallback*>> order;
        // Priorities are read once, before the first proc of the round can change or free
        // anything.
        for (PostLoadCallback* cb : round) order.emplace_back(cb->Priority(), cb);
        std::stable_sort(order.begin(), order.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        for (std::size_t i = 0; i < order.size(); ++i) {
            PostLoadCallback* cb = order[i].second;
            // Decided before proc: a callback that frees itself is gone when proc returns.
            bool hostOwned = dynamic_cast<ParamBlock2PLCB*>(cb) != nullptr;
            cb->proc(this);
            if (hostOwned) delete cb;
        }
    }
}

void ILoad::DropPostLoadCallbacks() {
    for (PostLoadCallback* cb : callbacks_) delete cb;
    callbacks_.clear();
}

// ---- little-endian values

IOResult WriteU16(ISave* s, std::uint16_t v) {
    unsigned char b[2] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8)};
    ULONG n = 0;
    return s->Write(b, 2, &n);
}

IOResult WriteU32(ISave* s, std::uint32_t v) {
    unsigned char b[4];
    for (int i = 0; i < 4; ++i) b[i] = static_cast<unsigned char>(v >> (8 * i));
    ULONG n = 0;
    return s->Write(b, 4, &n);
}

IOResult WriteF32(ISave* s, float v) {
    std::uint32_t u;
    // Copies the bits, so the exact pattern of the float is stored, not a converted value.
    std::memcpy(&u, &v, 4);
    return WriteU32(s, u);
}

IOResult ReadU16(ILoad* l, std::uint16_t& v) {
    unsigned char b[2];
    ULONG n = 0;
    IOResult r = l->Read(b, 2, &n);
    if (r == IO_OK) v = static_cast<std::uint16_t>(b[0] | (b[1] << 8));
    return r;
}

IOResult ReadU32(ILoad* l, std::uint32_t& v) {
    unsigned char b[4];
    ULONG n = 0;
    IOResult r = l->Read(b, 4, &n);
    // The top byte is widened to unsigned before the shift; as an int, 0x80 << 24 would run into
    // the sign bit. On failure `v` keeps its old value.
    if (r == IO_OK) v = b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
    return r;
}

IOResult ReadF32(ILoad* l, float& v) {
    std::uint32_t u = 0;
    IOResult r = ReadU32(l, u);
    if (r == IO_OK) std::memcpy(&v, &u, 4);
    return r;
}
