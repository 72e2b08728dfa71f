/*
 * Saves a graph of reference targets as chunks in memory or in a file, and builds it again from
 * them. Saving numbers the objects as it discovers them from the roots, describes each in a
 * Record, validates the records and then writes a header, the objects and the roots. Loading first
 * reads just the layout and validates it by the same rules, then creates the objects, sets their
 * references, calls each object's Load and runs the post-load callbacks, in that order. Objects
 * refer to each other by their position in the file, with -1 for null. A load that fails frees
 * what it made and returns no roots.
 */
#include "platform/stream/scene_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unordered_map>
#include <unordered_set>
#include "platform/core/classdesc.h"
#include "platform/files/output_file.h"
#include "platform/stream/pblock_io.h"
#include "platform/stream/stream.h"

namespace {

constexpr USHORT kHeader = kSceneHeaderChunk;
constexpr USHORT kObject = kSceneObjectChunk;
constexpr USHORT kRoots = kSceneRootsChunk;
constexpr USHORT kClass = kSceneClassChunk;
constexpr USHORT kRefs = kSceneRefsChunk;
constexpr USHORT kData = kSceneDataChunk;
// Four bytes without a terminator; they are written and compared by length, not as a string.
constexpr unsigned char kMagic[4] = {'T', 'X', 'S', 'C'};
constexpr Class_ID kParamBlock2ClassID = PARAMBLOCK2_CLASS_ID;
constexpr std::size_t kMaxFileSize = std::size_t(1) << 30;

// Parameter blocks are written and read by the host itself; everything else by its own Save/Load.
enum class Kind { Object, Block2, Legacy };

// Used while loading, when only the stored ids are known and no object exists. It must sort blocks
// as the overload for live objects does, or a saved block would be read back by the wrong loader.
Kind KindOf(SClass_ID super, const Class_ID& id) {
    if (super == PARAMETER_BLOCK2_CLASS_ID && id == kParamBlock2ClassID) return Kind::Block2;
    if (super == PARAMETER_BLOCK_CLASS_ID && id == IParamBlock::kClassID) return Kind::Legacy;
    return Kind::Object;
}

// Goes by the real C++ type, so the static casts in WriteObject to the block classes hold for
// whatever this returns.
Kind KindOf(ReferenceTarget* t) {
    if (dynamic_cast<IParamBlock2*>(t)) return Kind::Block2;
    if (dynamic_cast<IParamBlock*>(t)) return Kind::Legacy;
    return Kind::Object;
}

std::string Hex(unsigned long v) {
    char b[24];
    std::snprintf(b, sizeof b, "0x%lX", v);
    return b;
}

std::string ClassText(SClass_ID super, const Class_ID& id) {
    return "super class " + Hex(super) + ", class id " + Hex(id.PartA()) + ":" + Hex(id.PartB());
}

// Names an object in error texts by its number and, if it has one, its class name, as in "object 3
// (Noise)". A null object gives the number alone.
std::string Label(std::size_t index, ReferenceTarget* o) {
    std::string s = "object " + std::to_string(index);
    MSTR name;
    if (o) o->GetClassName(name);
    return name.empty() ? s : s + " (" + name + ")";
}

// One object as the file describes it.
struct Record {
    // The data range is a pair of positions in the input, used only when loading; Create and
    // LoadScene hand it to Restrict later. Without a data chunk both stay 0, an empty range.
    SClass_ID super = 0;
    Class_ID cid;
    std::vector<int> refs;
    std::size_t dataBegin = 0, dataEnd = 0;
    Kind kind = Kind::Object;
};

// Refuses reference cycles and chains deeper than kMaxReferenceDepth; iterative, since the graph
// comes from outside and may be long.
bool CheckGraph(const std::vector<Record>& recs, std::string& error) {
    // Walks depth first with the path kept on the heap, so a long chain in the input cannot
    // exhaust the call stack. It indexes with the references unchecked, so Validate must have
    // tested their range first.
    std::size_t n = recs.size();
    std::vector<char> state(n, 0);  // 0 unseen, 1 on the path, 2 done
    std::vector<int> depth(n, 0);
    std::vector<std::pair<std::size_t, std::size_t>> path;  // object, next reference to follow
    for (std::size_t s = 0; s < n; ++s) {
        if (state[s]) continue;
        state[s] = 1;
        path.emplace_back(s, 0);
        while (!path.empty()) {
            std::size_t v = path.back().first;
            std::size_t k = path.back().second;
            if (k < recs[v].refs.size()) {
                // Advanced before the walk goes down, so that on the return to this object the
                // next reference is taken. v and k are copies, because emplace_back below may move
                // the path's elements.
                ++path.back().second;
                int c = recs[v].refs[k];
                if (c < 0) continue;
                // An object still on the path has been reached from itself, a direct reference to
                // itself included. Reaching one in state 2 is harmless: it is merely shared by
                // several owners.
                if (state[c] == 1) {
                    error = "reference cycle: object " + std::to_string(v) + " refers to object " + std::to_string(c) +
                            ", which leads back to it";
                    return false;
                }
                if (state[c] == 0) {
                    state[c] = 1;
                    path.emplace_back(static_cast<std::size_t>(c), 0);
                }
                continue;
            }
            // All references are done by now, so their depths are final. An object without
            // references has depth 1; in the chain 0 to 1 to 2, object 2 gets 1, object 1 gets 2
            // and object 0 gets 3.
            int d = 0;
            for (int c : recs[v].refs)
                if (c >= 0) d = std::max(d, depth[c]);
            depth[v] = d + 1;
            if (depth[v] > kMaxReferenceDepth) {
                error = "references chain deeper than " + std::to_string(kMaxReferenceDepth) + " objects below object " +
                        std::to_string(v);
                return false;
            }
            state[v] = 2;
            path.pop_back();
        }
    }
    return true;
}

// What must hold of a scene, saved or loaded: roots are distinct ordinary objects, every reference
// names an object of the scene, a block has one owner, every object is a root or referenced, and
// the references form no cycle.
bool Validate(const std::vector<Record>& recs, const std::vector<int>& roots, std::string& error) {
    // The steps depend on their order: the range checks come first because the later loops and
    // CheckGraph use the numbers as indices. Being a root or referenced does not alone prove that
    // an object can be reached, as two objects could refer only to each other; the cycle check at
    // the end closes that gap.
    const std::size_t n = recs.size();
    std::vector<int> referrers(n, 0);
    std::vector<char> isRoot(n, 0);
    for (std::size_t k = 0; k < roots.size(); ++k) {
        int r = roots[k];
        // Root numbers may come straight from a file, where a stored 0xFFFFFFFF arrives as -1.
        // Unlike a reference, a root may not be null.
        if (r < 0 || static_cast<std::size_t>(r) >= n)
            return error = "root " + std::to_string(k) + " names object " + std::to_string(r) + ", but the scene has " +
                           std::to_string(n) + " objects", false;
        if (isRoot[r]) return error = "object " + std::to_string(r) + " is listed as a root twice", false;
        if (recs[r].kind != Kind::Object)
            return error = "root " + std::to_string(k) + " is a parameter block, which belongs to an owner", false;
        isRoot[r] = 1;
    }
    for (std::size_t i = 0; i < n; ++i) {
        if (recs[i].kind != Kind::Object && !recs[i].refs.empty())
            return error = "object " + std::to_string(i) + " is a parameter block but holds references", false;
        for (std::size_t j = 0; j < recs[i].refs.size(); ++j) {
            int v = recs[i].refs[j];
            // -1 is the null reference and counts for no object; other negative numbers are
            // refused below.
            if (v == -1) continue;
            if (v < 0 || static_cast<std::size_t>(v) >= n)
                return error = "object " + std::to_string(i) + ": reference " + std::to_string(j) + " names object " +
                               std::to_string(v) + ", but the scene has " + std::to_string(n) + " objects", false;
            ++referrers[v];
        }
    }
    for (std::size_t i = 0; i < n; ++i) {
        // The count is of references, not of owners, so one object that holds the same block in
        // two places is refused as well. Blocks cannot be roots, so together with the next test
        // each block has exactly one reference.
        if (recs[i].kind != Kind::Object && referrers[i] > 1)
            return error = "object " + std::to_string(i) + " is a parameter block referenced " +
                           std::to_string(referrers[i]) + " times; a block has one owner", false;
        if (!isRoot[i] && referrers[i] == 0)
            return error = "object " + std::to_string(i) + " is neither a root nor referenced by another object", false;
    }
    return CheckGraph(recs, error);
}

// Writes one object chunk with class, references and data inside. The results of the single writes
// are not looked at; the stream is asked once, after the data, whether something failed.
IOResult WriteObject(ISave& s, ReferenceTarget* o, const Record& rec, std::size_t index, std::string& error) {
    s.BeginChunk(kObject);
    s.BeginChunk(kClass);
    WriteU32(&s, rec.super);
    WriteU32(&s, rec.cid.PartA());
    WriteU32(&s, rec.cid.PartB());
    s.EndChunk();
    s.BeginChunk(kRefs);
    // A null reference goes out as 0xFFFFFFFF, and readInts turns it back into -1. The position in
    // the list is the reference's index, so nulls must be written too.
    for (int r : rec.refs) WriteU32(&s, static_cast<std::uint32_t>(r));
    s.EndChunk();
    s.BeginChunk(kData);
    IOResult r = IO_OK;
    std::string why;
    if (rec.kind == Kind::Block2) {
        r = SaveParamBlock2(&s, static_cast<IParamBlock2*>(o), why);
    } else if (rec.kind == Kind::Legacy) {
        r = SaveLegacyBlock(&s, static_cast<IParamBlock*>(o), why);
    } else {
        // The object's own Save runs inside the data chunk. The base depth is set to that chunk's
        // depth for the call and put back to 0 afterwards, and the same number then shows whether
        // Save closed each chunk it opened.
        int depth = s.Depth();
        s.SetBaseDepth(depth);
        r = o->Save(&s);
        s.SetBaseDepth(0);
        if (r == IO_OK && !s.Failed() && s.Depth() != depth) why = "its Save left chunks open";
        if (r != IO_OK && !s.Failed()) why = "its Save failed";
    }
    // A reason found above is more precise than the stream's own text and is kept. After an error
    // the open chunks are not closed, as SaveScene then gives the whole buffer up.
    if (why.empty() && s.Failed()) why = s.Error();
    if (!why.empty()) {
        error = Label(index, o) + ": " + why;
        return IO_ERROR;
    }
    s.EndChunk();
    s.EndChunk();
    return r;
}

// Reads the header and the layout of every object, without creating anything.
bool ReadLayout(ILoad& l, std::vector<Record>& recs, std::vector<int>& roots, std::string& error) {
    // The header needs 4 bytes of magic and 4 of version. A longer one is accepted and the rest is
    // passed over by CloseChunk.
    if (l.OpenChunk() != IO_OK || l.CurChunkID() != kHeader || l.CurChunkHoldsChunks() || l.Remaining() < 8)
        return error = "not a scene file: it does not begin with a scene header", false;
    unsigned char magic[4];
    std::uint32_t version = 0;
    ULONG n = 0;
    l.Read(magic, 4, &n);
    ReadU32(&l, version);
    if (std::memcmp(magic, kMagic, 4) != 0) return error = "not a scene file: wrong magic in the header", false;
    if (version != kSceneFormatVersion)
        return error = "scene format version " + std::to_string(version) + " is not supported (this program reads " +
                       std::to_string(kSceneFormatVersion) + ")", false;
    l.CloseChunk();

    bool haveRoots = false;
    // Replaces out with the 32-bit numbers of the current chunk. An empty chunk gives an empty
    // list. The memory reserved follows from the bytes really left in the chunk, so a count in the
    // data cannot inflate it.
    auto readInts = [&l](std::vector<int>& out, const std::string& what, std::string& err) {
        if (l.CurChunkHoldsChunks() && l.Remaining() > 0)
            return err = what + " holds chunks, not numbers", false;
        if (l.Remaining() % 4 != 0)
            return err = what + " has " + std::to_string(l.Remaining()) + " bytes, not a multiple of 4", false;
        out.clear();
        out.reserve(l.Remaining() / 4);
        while (l.Remaining() > 0) {
            std::uint32_t v = 0;
            ReadU32(&l, v);
            out.push_back(static_cast<int>(v));
        }
        return true;
    };
    for (;;) {
        IOResult r = l.OpenChunk();
        if (r == IO_END) break;
        if (r != IO_OK) return error = l.Error(), false;
        if (l.CurChunkID() == kObject) {
            Record rec;
            // The number is the count of object chunks before this one. Other chunks in between do
            // not shift it, and the references in the file are meant by this count.
            std::string where = "object " + std::to_string(recs.size());
            bool haveClass = false, haveRefs = false, haveData = false;
            for (;;) {
                r = l.OpenChunk();
                if (r == IO_END) break;
                if (r != IO_OK) return error = where + ": " + l.Error(), false;
                USHORT id = l.CurChunkID();
                if (id == kClass) {
                    if (haveClass) return error = where + " has two class chunks", false;
                    if (l.CurChunkHoldsChunks() || l.Remaining() != 12)
                        return error = where + ": class chunk has " + std::to_string(l.Remaining()) + " bytes, not 12", false;
                    std::uint32_t super = 0, a = 0, b = 0;
                    ReadU32(&l, super);
                    ReadU32(&l, a);
                    ReadU32(&l, b);
                    rec.super = super;
                    rec.cid = Class_ID(a, b);
                    haveClass = true;
                } else if (id == kRefs) {
                    if (haveRefs) return error = where + " has two reference chunks", false;
                    if (!readInts(rec.refs, where + ": reference chunk", error)) return false;
                    haveRefs = true;
                } else if (id == kData) {
                    if (haveData) return error = where + " has two data chunks", false;
                    // An empty data chunk passes whichever way it is marked, since an object may
                    // have nothing to store.
                    if (!l.CurChunkHoldsChunks() && l.Remaining() > 0)
                        return error = where + ": data chunk holds bytes, not chunks", false;
                    // Only the position is noted. The content is read once the objects exist and,
                    // for ordinary objects, once their references are set.
                    rec.dataBegin = l.ContentBegin();
                    rec.dataEnd = l.ContentEnd();
                    haveData = true;
                }
                l.CloseChunk();
            }
            // The class is the one required part. Without a reference chunk the list stays empty,
            // which Create later compares with the number of references the class has.
            if (!haveClass) return error = where + " has no class chunk", false;
            rec.kind = KindOf(rec.super, rec.cid);
            recs.push_back(std::move(rec));
        } else if (l.CurChunkID() == kRoots) {
            if (haveRoots) return error = "the scene has two roots chunks", false;
            if (!readInts(roots, "roots chunk", error)) return false;
            haveRoots = true;
        }
        l.CloseChunk();
    }
    if (!haveRoots) return error = "the scene has no roots chunk", false;
    return true;
}

// Null is no block, so callers may pass an empty reference.
bool IsBlock(ReferenceTarget* t) { return t && KindOf(t) != Kind::Object; }

// Frees what a failed load had made. References between the scene's own objects are dropped first
// without deleting, so that each object is deleted exactly once, by its own DeleteMe.
void Dispose(std::vector<ReferenceTarget*>& objs) {
    // The list must hold each object once. References to objects outside the list are left as they
    // are.
    std::unordered_set<ReferenceTarget*> mine(objs.begin(), objs.end());
    for (ReferenceTarget* o : objs)
        for (int j = 0; j < o->NumRefs(); ++j)
            if (ReferenceTarget* t = o->GetReference(j); t && mine.count(t)) o->ReplaceReference(j, nullptr, FALSE);
    for (ReferenceTarget* o : objs) o->DeleteMe();
    objs.clear();
}

// Makes object i and appends it. Calls must come in record order, because Restore finds an object
// by its number in objs. Each success adds exactly one entry.
bool Create(ILoad& l, const Record& rec, std::size_t i, std::vector<ReferenceTarget*>& objs, std::string& error) {
    std::string where = "object " + std::to_string(i);
    std::string why;
    if (rec.kind != Kind::Object) {
        // A block is complete after this step, as its loader needs no other object. LoadScene
        // therefore skips blocks when it calls Load.
        l.Restrict(rec.dataBegin, rec.dataEnd);
        ReferenceTarget* pb = rec.kind == Kind::Block2 ? static_cast<ReferenceTarget*>(LoadParamBlock2(&l, why))
                                                       : static_cast<ReferenceTarget*>(LoadLegacyBlock(&l, why));
        if (!pb) return error = where + ": " + why, false;
        objs.push_back(pb);
        return true;
    }
    ClassDesc* cd = ClassDirectory::Instance().Find(rec.super, rec.cid);
    if (!cd) return error = where + ": unknown class (" + ClassText(rec.super, rec.cid) + ")", false;
    std::string cls = cd->ClassName() ? cd->ClassName() : "?";
    void* made = cd->Create(TRUE);
    if (!made) return error = where + ": class " + cls + " could not create an object", false;
    // The void pointer carries no type, so Create must have handed out an Animatable pointer. Only
    // from there can dynamic_cast test for a reference target.
    auto* anim = static_cast<Animatable*>(made);
    auto* o = dynamic_cast<ReferenceTarget*>(anim);
    if (!o) {
        // It has not entered objs, so Dispose would not find it and it is deleted here.
        anim->DeleteThis();
        return error = where + ": class " + cls + " did not create a reference target", false;
    }
    // Entered before the checks below, so that an object they refuse is freed along with the
    // others.
    objs.push_back(o);
    if (o->SuperClassID() != rec.super || !(o->ClassID() == rec.cid))
        return error = where + ": class " + cls + " created an object of another class", false;
    // Restore walks the stored references and sets each by index. Equal counts keep those indices
    // valid and leave no reference of the object without a stored value.
    if (o->NumRefs() != static_cast<int>(rec.refs.size()))
        return error = Label(i, o) + ": " + std::to_string(rec.refs.size()) + " references stored, the class has " +
                       std::to_string(o->NumRefs()), false;
    return true;
}

// Blocks stay blocks: a reference the class fills with a block takes a stored block (of the same
// descriptor, or a legacy one to be converted), and no other reference takes a block.
bool Restore(ReferenceTarget* o, std::size_t i, const std::vector<int>& refs, const std::vector<ReferenceTarget*>& objs,
             std::string& error) {
    // Runs only when all objects exist, because a reference may name an object that comes later in
    // the file.
    for (std::size_t j = 0; j < refs.size(); ++j) {
        ReferenceTarget* target = refs[j] >= 0 ? objs[refs[j]] : nullptr;
        // What the class itself put there on creation shows what kind of target belongs in this
        // place.
        ReferenceTarget* cur = o->GetReference(static_cast<int>(j));
        std::string where = Label(i, o) + ": reference " + std::to_string(j);
        // A stored null counts as no block, so it cannot take the place of a block the class
        // created.
        if (IsBlock(cur) && !IsBlock(target)) return error = where + " must be a parameter block", false;
        if (!IsBlock(cur) && IsBlock(target)) return error = where + " cannot take a parameter block", false;
        auto* want = dynamic_cast<IParamBlock2*>(cur);
        auto* have = dynamic_cast<IParamBlock2*>(target);
        // For a legacy target have is null and this test does not apply. The block is put in place
        // for now, and ReachAllConverted later checks that a conversion has taken it.
        if (want && have && want->GetDesc() != have->GetDesc())
            return error = where + " holds a parameter block of another descriptor", false;
        if (o->ReplaceReference(static_cast<int>(j), target, TRUE) != REF_SUCCEED)
            return error = where + " could not be set", false;
        // A class that does not keep a target of this kind would lose it, and the reference system
        // with it.
        if (o->GetReference(static_cast<int>(j)) != target) {
            MSTR cls;
            if (target) target->GetClassName(cls);
            return error = where + " does not take " + (cls.empty() ? "this object" : "a " + cls), false;
        }
    }
    return true;
}

// Adds to `objs` everything it references, and refuses a legacy block that is still in use once
// the post-load callbacks have run: no owner converted it, and no owner can work with it.
bool ReachAllConverted(std::vector<ReferenceTarget*>& objs, std::string& error) {
    std::unordered_set<ReferenceTarget*> seen(objs.begin(), objs.end());
    std::string why;
    // objs grows inside the loop, so it is walked by index. The entries passed in keep their
    // places at the front, from where LoadScene copies the roots.
    for (std::size_t k = 0; k < objs.size(); ++k) {
        ReferenceTarget* o = objs[k];
        for (int j = 0; j < o->NumRefs(); ++j) {
            ReferenceTarget* t = o->GetReference(j);
            if (!t) continue;
            if (seen.insert(t).second) objs.push_back(t);
            // Only the first such block is reported, but the walk goes on to the end: on failure
            // the caller disposes of objs, which must by then hold everything that can be reached.
            if (auto* legacy = dynamic_cast<IParamBlock*>(t); legacy && why.empty()) {
                MSTR cls;
                o->GetClassName(cls);
                why = "reference " + std::to_string(j) + " of a " + (cls.empty() ? "scene" : cls) +
                        " object holds a legacy parameter block of version " + std::to_string(legacy->GetVersion()) +
                        " that no conversion took";
            }
        }
    }
    if (!why.empty()) error = why;
    return why.empty();
}

}  // namespace

bool SaveScene(const std::vector<ReferenceTarget*>& roots, std::vector<unsigned char>& out, std::string& error) {
    // out is filled only by the last step, so after a failure it is empty and not half a scene.
    out.clear();
    error.clear();
    std::unordered_map<ReferenceTarget*, int> index;
    std::vector<ReferenceTarget*> objs;
    // Gives an object its number the first time it is seen and ignores it afterwards. With roots A
    // and B, where A refers to B and C, the numbers are A 0, B 1 and C 2, and A's references
    // become 1 and 2.
    auto add = [&](ReferenceTarget* t) {
        if (index.emplace(t, static_cast<int>(objs.size())).second) objs.push_back(t);
    };
    for (std::size_t k = 0; k < roots.size(); ++k) {
        if (!roots[k]) return error = "root " + std::to_string(k) + " is null", false;
        add(roots[k]);
    }
    std::vector<int> rootIdx;
    // A root passed twice has one number but appears twice in this list, and Validate refuses it.
    for (ReferenceTarget* r : roots) rootIdx.push_back(index[r]);

    std::vector<Record> recs;
    for (std::size_t k = 0; k < objs.size(); ++k) {  // objs grows as references are found
        ReferenceTarget* o = objs[k];
        Record rec;
        rec.super = o->SuperClassID();
        rec.cid = o->ClassID();
        rec.kind = KindOf(o);
        for (int j = 0; j < o->NumRefs(); ++j) {
            ReferenceTarget* t = o->GetReference(j);
            if (t) add(t);
            rec.refs.push_back(t ? index[t] : -1);
        }
        // Blocks are left out of this test, since the loader makes them without a class lookup
        // under their own ids. SaveParamBlock2 checks for an owner class instead.
        if (rec.kind == Kind::Object && !ClassDirectory::Instance().Find(rec.super, rec.cid))
            return error = Label(k, o) + ": its class (" + ClassText(rec.super, rec.cid) +
                           ") is not registered, so the scene could not be read back", false;
        recs.push_back(std::move(rec));
    }
    // The rules for loading are applied before a byte is written, so a scene that LoadScene would
    // refuse on these grounds is not saved.
    if (!Validate(recs, rootIdx, error)) return false;

    ISave s;
    s.BeginChunk(kHeader);
    ULONG n = 0;
    s.Write(kMagic, 4, &n);
    WriteU32(&s, kSceneFormatVersion);
    s.EndChunk();
    // Written in the order of their numbers, since the reader numbers the objects by position.
    for (std::size_t k = 0; k < objs.size(); ++k)
        if (WriteObject(s, objs[k], recs[k], k, error) != IO_OK) return false;
    s.BeginChunk(kRoots);
    for (int r : rootIdx) WriteU32(&s, static_cast<std::uint32_t>(r));
    s.EndChunk();
    if (s.Failed()) return error = s.Error(), false;
    out = s.Buffer();
    return true;
}

bool LoadScene(const unsigned char* data, std::size_t size, std::vector<ReferenceTarget*>& roots, std::string& error) {
    roots.clear();
    error.clear();
    ILoad l(data, size);
    std::vector<Record> recs;
    std::vector<int> rootIdx;
    // Everything is checked on plain records first; a failure here has no objects to free.
    if (!ReadLayout(l, recs, rootIdx, error) || !Validate(recs, rootIdx, error)) return false;

    std::vector<ReferenceTarget*> objs;
    // The callbacks are dropped before the objects are freed, so none is left that could run on a
    // deleted object. fail covers errors up to the last Load; after the callbacks objs may hold
    // dead pointers and must not be used for this.
    auto fail = [&]() {
        l.DropPostLoadCallbacks();
        Dispose(objs);
        return false;
    };
    for (std::size_t i = 0; i < recs.size(); ++i)
        if (!Create(l, recs[i], i, objs, error)) return fail();
    for (std::size_t i = 0; i < recs.size(); ++i)
        if (!Restore(objs[i], i, recs[i].refs, objs, error)) return fail();
    // Load comes after all references are set, so an object can rely on them while it reads its
    // values, whatever its place in the file.
    for (std::size_t i = 0; i < recs.size(); ++i) {
        if (recs[i].kind != Kind::Object) continue;
        l.Restrict(recs[i].dataBegin, recs[i].dataEnd);
        // Clears what an earlier object may have left behind, so that the text added below belongs
        // to this one.
        l.ClearError();
        if (objs[i]->Load(&l) != IO_OK) {
            error = Label(i, objs[i]) + ": its data could not be read" + (l.Error().empty() ? "" : ": " + l.Error());
            return fail();
        }
    }
    // No object's data remains selected while the callbacks run.
    l.Restrict(0, 0);
    l.RunPostLoadCallbacks();

    // The callbacks may have replaced objects (a converted legacy block is gone), so from here on
    // the scene is what the roots reach.
    std::vector<ReferenceTarget*> reached;
    // Only the roots are picked out of objs. Validate has made sure they are ordinary objects, not
    // blocks that a conversion may have deleted; a callback must not delete a root.
    for (int r : rootIdx) reached.push_back(objs[r]);
    objs.clear();
    if (!ReachAllConverted(reached, error)) {
        Dispose(reached);
        return false;
    }
    // The first entries of reached are still the roots in their stored order. The caller gets just
    // these; the other objects hang on them by reference.
    roots.assign(reached.begin(), reached.begin() + static_cast<std::ptrdiff_t>(rootIdx.size()));
    return true;
}

void DeleteSceneRoots(std::vector<ReferenceTarget*>& roots) {
    // The roots to delete are chosen before the first deletion, because deleting one may change
    // the dependents of another or take it along. If root A refers to root B, B has a dependent
    // and only A is deleted directly. The search keeps a root listed twice from being deleted
    // twice.
    std::vector<ReferenceTarget*> free;
    for (ReferenceTarget* r : roots)
        if (r && r->Dependents().empty() && std::find(free.begin(), free.end(), r) == free.end()) free.push_back(r);
    for (ReferenceTarget* r : free) r->DeleteMe();
    roots.clear();
}

bool SaveSceneFile(const std::string& path, const std::vector<ReferenceTarget*>& roots, std::string& error) {
    std::vector<unsigned char> bytes;
    // The scene is complete in memory before the file is touched, so one that cannot be saved
    // leaves an existing file as it was.
    if (!SaveScene(roots, bytes, error)) return false;
    return WriteWholeFile(path, bytes.data(), bytes.size(), error);
}

bool ReadSceneFile(const std::string& path, std::vector<unsigned char>& bytes, std::string& error) {
    bytes.clear();
    // Without O_NONBLOCK, opening a named pipe that has no writer would wait forever, before the
    // check for a regular file below could refuse it.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        if (errno == ENOENT) return error = "no such file", false;
        std::string why = std::strerror(errno);
        return error = "cannot open: " + why, false;
    }
    struct stat st {};
    // Asks the open descriptor and not the path, so the file that is checked is the file that is
    // read. If fstat fails, st is still zero and the message is the one for a file that is not
    // regular.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const bool folder = S_ISDIR(st.st_mode);
        ::close(fd);
        return error = folder ? "is a folder, not a scene file" : "not a regular file", false;
    }
    // Tested before the buffer is sized from it. A file of exactly 1 GiB still passes.
    if (static_cast<std::uint64_t>(st.st_size) > kMaxFileSize) {
        ::close(fd);
        return error = "larger than 1 GiB, too large for a scene file", false;
    }
    bytes.resize(static_cast<std::size_t>(st.st_size));
    std::size_t done = 0;
    while (done < bytes.size()) {
        // A read may return fewer bytes than asked for, so it continues behind what has arrived. A
        // call interrupted by a signal is simply repeated.
        ssize_t r = ::read(fd, bytes.data() + done, bytes.size() - done);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) {
            // Kept aside because close may overwrite errno before the message is made.
            int e = errno;
            ::close(fd);
            bytes.clear();
            return error = std::string("cannot read: ") + std::strerror(e), false;
        }
        // The file has become shorter since its size was taken. The loop ends, and the resize
        // below cuts the buffer to the bytes really read.
        if (r == 0) break;
        done += static_cast<std::size_t>(r);
    }
    ::close(fd);
    bytes.resize(done);
    return true;
}

bool LoadSceneFile(const std::string& path, std::vector<ReferenceTarget*>& roots, std::string& error) {
    // Cleared here as well, since LoadScene is not reached when the file cannot be read. The bytes
    // need to live only until LoadScene returns.
    roots.clear();
    std::vector<unsigned char> bytes;
    if (!ReadSceneFile(path, bytes, error)) return false;
    return LoadScene(bytes.data(), bytes.size(), roots, error);
}
