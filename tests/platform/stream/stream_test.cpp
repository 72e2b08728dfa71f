// The chunk stream on its own: framing, nesting, limits and post-load callbacks.
#include <gtest/gtest.h>

#include <string>
#include <vector>
#include "platform/stream/stream.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Reads n bytes from the open chunk. With n at 0 it still issues a read and expects IO_OK, so an
// empty leaf comes back as an empty string. A failed expectation is recorded without stopping the
// caller, which gets n characters either way.
std::string ReadAll(ILoad& l, std::size_t n) {
    std::string s(n, '\0');
    ULONG got = 0;
    EXPECT_EQ(l.Read(s.data(), static_cast<ULONG>(n), &got), IO_OK);
    EXPECT_EQ(got, n);
    return s;
}

// Both header fields are little-endian, so id 0x1234 is stored as 0x34, 0x12. The container flag
// is the top bit of the 32-bit length and shows as 0x80 in its last byte.
TEST(Stream, HeaderIsIdThenLengthWithContainerFlag) {
    ISave s;
    s.BeginChunk(0x1234);
    s.BeginChunk(0x0001);
    ULONG n = 0;
    ASSERT_EQ(s.Write("abc", 3, &n), IO_OK);
    EXPECT_EQ(n, 3u);
    s.EndChunk();
    ASSERT_EQ(s.EndChunk(), IO_OK);
    // Outer: id 0x1234, length 6 + 9 with the flag; inner: id 1, length 9.
    Bytes want = {0x34, 0x12, 15, 0, 0, 0x80, 0x01, 0x00, 9, 0, 0, 0, 'a', 'b', 'c'};
    EXPECT_EQ(s.Buffer(), want);
}

// A tree of chunks: each node is a leaf with bytes or a list of children.
struct Node {
    USHORT id;
    std::string bytes;
    std::vector<Node> kids;
};

// Results are dropped because a failure in the writer sticks; the caller checks Failed() once at
// the end. A node may have bytes or kids but not both, since the writer refuses a chunk that mixes
// them.
void WriteTree(ISave& s, const Node& n) {
    s.BeginChunk(n.id);
    ULONG w = 0;
    if (!n.bytes.empty()) s.Write(n.bytes.data(), static_cast<ULONG>(n.bytes.size()), &w);
    for (const Node& k : n.kids) WriteTree(s, k);
    s.EndChunk();
}

// Expects the node's chunk to be open already and leaves closing it to the caller. An error ends
// the child loop just as IO_END does, so a lost child shows up only when Same compares the counts.
Node ReadTree(ILoad& l) {
    Node n{l.CurChunkID(), {}, {}};
    if (l.CurChunkHoldsChunks()) {
        while (l.OpenChunk() == IO_OK) {
            n.kids.push_back(ReadTree(l));
            l.CloseChunk();
        }
    } else {
        n.bytes = ReadAll(l, l.Remaining());
    }
    return n;
}

bool Same(const Node& a, const Node& b) {
    if (a.id != b.id || a.bytes != b.bytes || a.kids.size() != b.kids.size()) return false;
    for (std::size_t i = 0; i < a.kids.size(); ++i)
        if (!Same(a.kids[i], b.kids[i])) return false;
    return true;
}

TEST(Stream, TreesRoundTrip) {
    // The explicit length 3 keeps the bytes after the leading zero, which would otherwise end the
    // string. The 70000-byte leaf needs more than 16 bits of length.
    const std::vector<Node> cases = {
        {0x0001, "", {}},
        {0xFFFF, std::string("\0\x01\xFF", 3), {}},
        {0x4000, "", {{0x4001, "name", {}}, {0x4002, "gbuf", {}}}},
        {0x0010, "", {{0x0011, "", {{0x0012, "", {{0x0013, "deep", {}}}}}}, {0x0014, "", {}}}},
        {0x0020, "", {{0x0021, std::string(70000, 'x'), {}}}},
    };
    for (const Node& tree : cases) {
        ISave s;
        WriteTree(s, tree);
        ASSERT_FALSE(s.Failed()) << s.Error();
        ILoad l(s.Buffer().data(), s.Buffer().size());
        ASSERT_EQ(l.OpenChunk(), IO_OK);
        EXPECT_TRUE(Same(ReadTree(l), tree)) << "tree " << tree.id;
        EXPECT_EQ(l.CloseChunk(), IO_OK);
        EXPECT_EQ(l.OpenChunk(), IO_END);
    }
}

TEST(Stream, ReadsAreBoundedByTheChunk) {
    ISave s;
    s.BeginChunk(7);
    ULONG n = 0;
    s.Write("abcd", 4, &n);
    s.EndChunk();
    ILoad l(s.Buffer().data(), s.Buffer().size());
    char buf[8] = {};
    ULONG got = 99;
    EXPECT_EQ(l.Read(buf, 1, &got), IO_ERROR) << "no chunk open";
    ASSERT_EQ(l.OpenChunk(), IO_OK);
    EXPECT_EQ(l.OpenChunk(), IO_ERROR) << "a chunk of bytes holds no chunks";
    EXPECT_EQ(l.Read(buf, 3, &got), IO_OK);
    EXPECT_EQ(got, 3u);
    // Three of the four bytes are used, so a request for two must fail as a whole: it reports 0
    // bytes and leaves the position alone, and the next one-byte read still finds 'd'.
    EXPECT_EQ(l.Read(buf, 2, &got), IO_ERROR);
    EXPECT_EQ(got, 0u);
    EXPECT_NE(l.Error().find("2 bytes wanted, 1 left"), std::string::npos) << l.Error();
    EXPECT_EQ(l.Read(buf, 1, &got), IO_OK) << "a failed read consumes nothing";
    EXPECT_EQ(buf[0], 'd');
    EXPECT_EQ(l.CloseChunk(), IO_OK);
    EXPECT_EQ(l.CloseChunk(), IO_ERROR);
}

// Builds a chain in which each chunk is the only child of the one before and the last is an empty
// leaf. A length covers the chunk's own header and all headers inside it: for depth 2 the lengths
// are 12 with the flag, then 6 without.
Bytes Nested(int depth) {
    Bytes b;
    for (int i = 0; i < depth; ++i) {
        std::uint32_t len = 6u * static_cast<std::uint32_t>(depth - i);
        if (i + 1 < depth) len |= kChunkHoldsChunks;
        b.insert(b.end(), {1, 0, static_cast<unsigned char>(len), static_cast<unsigned char>(len >> 8),
                           static_cast<unsigned char>(len >> 16), static_cast<unsigned char>(len >> 24)});
    }
    return b;
}

// Never closes a chunk, so each call goes one level deeper into the first child. The result is
// whatever stopped the descent.
IOResult OpenAll(ILoad& l) {
    for (;;) {
        IOResult r = l.OpenChunk();
        if (r != IO_OK) return r;
    }
}

TEST(Stream, MalformedDataIsAnError) {
    struct Case {
        const char* name;
        Bytes data;
        const char* message;
    };
    // In the child case the parent's 12 bytes leave 6 for the child, which claims 7. The buffer
    // does hold a 13th byte, so only the check against the parent can catch it. The lone flag bit
    // leaves a length of 0 once it is masked off.
    const std::vector<Case> cases = {
        {"truncated header", {1, 0, 6}, "truncated chunk header at byte 0"},
        {"length under the header size", {1, 0, 5, 0, 0, 0}, "shorter than its header"},
        {"length past the buffer", {1, 0, 7, 0, 0, 0}, "runs past the end of its parent at byte 6"},
        {"child past its parent", {1, 0, 12, 0, 0, 0x80, 2, 0, 7, 0, 0, 0, 0}, "chunk 0x0002 at byte 6: length 7 runs past"},
        {"flag bit alone", {1, 0, 0, 0, 0, 0x80}, "shorter than its header"},
        {"too deep", Nested(kMaxChunkDepth + 1), "deeper than 64 levels"},
    };
    for (const Case& c : cases) {
        ILoad l(c.data.data(), c.data.size());
        EXPECT_EQ(OpenAll(l), IO_ERROR) << c.name;
        EXPECT_NE(l.Error().find(c.message), std::string::npos) << c.name << ": " << l.Error();
    }
    Bytes ok = Nested(kMaxChunkDepth);
    ILoad l(ok.data(), ok.size());
    // The innermost chunk is an empty leaf, and asking it for a child gives IO_END, whereas a leaf
    // with bytes gives IO_ERROR.
    EXPECT_EQ(OpenAll(l), IO_END) << "64 levels are allowed: " << l.Error();
    EXPECT_EQ(l.Depth(), kMaxChunkDepth);
}

// Each block starts a new writer, because the first failure makes all later calls on the same one
// fail.
TEST(Stream, WriterRefusesWhatTheReaderCouldNotRead) {
    ULONG n = 0;
    {
        ISave s;
        EXPECT_EQ(s.Write("x", 1, &n), IO_ERROR);
        EXPECT_NE(s.Error().find("outside a chunk"), std::string::npos);
        s.BeginChunk(1);
        EXPECT_EQ(s.EndChunk(), IO_ERROR) << "every call fails after the first failure";
    }
    {
        ISave s;
        s.BeginChunk(1);
        s.Write("x", 1, &n);
        EXPECT_EQ(s.BeginChunk(2), IO_ERROR);
        EXPECT_NE(s.Error().find("holds bytes"), std::string::npos);
    }
    {
        ISave s;
        s.BeginChunk(1);
        s.BeginChunk(2);
        s.EndChunk();
        EXPECT_EQ(s.Write("x", 1, &n), IO_ERROR);
        EXPECT_NE(s.Error().find("holds chunks"), std::string::npos);
    }
    {
        ISave s;
        for (int i = 0; i < kMaxChunkDepth; ++i) ASSERT_EQ(s.BeginChunk(1), IO_OK);
        EXPECT_EQ(s.BeginChunk(1), IO_ERROR);
    }
    {
        ISave s;
        s.BeginChunk(1);
        // The open chunk now counts as the host's: the depth of 1 equals the base, so there is
        // nothing the object may close.
        s.SetBaseDepth(1);
        EXPECT_EQ(s.EndChunk(), IO_ERROR) << "the host's chunk cannot be closed by the object";
    }
}

// Records the order it ran in and counts its destruction.
struct Recorder : PostLoadCallback {
    // The order list and the counter are held by reference and must outlive the recorder, even
    // when the loader is what destroys it.
    Recorder(int prio, int tag, std::vector<int>& order, int& freed, bool selfDelete)
        : prio_(prio), tag_(tag), order_(order), freed_(freed), selfDelete_(selfDelete) {}
    ~Recorder() override { ++freed_; }
    void proc(ILoad*) override {
        order_.push_back(tag_);
        // Must stay the last statement, as no member may be touched once the object is gone.
        if (selfDelete_) delete this;
    }
    int Priority() override { return prio_; }
    int prio_, tag_;
    std::vector<int>& order_;
    int& freed_;
    bool selfDelete_;
};

TEST(Stream, PostLoadCallbacksRunByPriorityStably) {
    std::vector<int> order;
    int freed = 0;
    {
        ILoad l(nullptr, 0);
        // The index is the tag. Lower priorities run first and equal ones keep their order of
        // registration: tags 1 and 3 have priority 0, then 2 and 6 have 3, 0 and 4 have 5, and 5
        // has 9.
        const int prios[] = {5, 0, 3, 0, 5, 9, 3};
        for (int i = 0; i < 7; ++i) l.RegisterPostLoadCallback(new Recorder(prios[i], i, order, freed, true));
        l.RegisterPostLoadCallback(nullptr);
        l.RunPostLoadCallbacks();
        EXPECT_EQ(l.PendingPostLoadCallbacks(), 0u);
    }
    EXPECT_EQ(order, (std::vector<int>{1, 3, 2, 6, 0, 4, 5}));
    EXPECT_EQ(freed, 7);
}

TEST(Stream, CallbacksNeverRunAreFreed) {
    std::vector<int> order;
    int freed = 0;
    {
        // The inner scope destroys the loader before the checks. It owns callbacks that never ran
        // and must delete them without calling proc.
        ILoad l(nullptr, 0);
        l.RegisterPostLoadCallback(new Recorder(5, 0, order, freed, true));
        l.RegisterPostLoadCallback(new Recorder(0, 1, order, freed, true));
    }
    EXPECT_TRUE(order.empty());
    EXPECT_EQ(freed, 2);
}

}  // namespace
