/*
 * Registers two small classes with the class directory and gives them the save and load code that
 * scene-stream tests exercise. Static descriptors add themselves to the directory at start-up, and
 * their Create makes the objects. A map builds its parameter block in its constructor, writes its
 * base data and a number as sibling chunks, and on load queues a callback to convert a legacy
 * block. A node stores a label and can also walk a chunk of nested chunks. The descriptors depend
 * on their order of definition here.
 */
#include "tests/platform/stream/test_classes.h"

#include <type_traits>

namespace streamtest {

// Constructors raise these and destructors lower them, so a test can tell whether objects leaked.
int TestMap::live = 0;
int TestNode::live = 0;

// A row's position is the old index and its last value is the ParamID it maps to. kExtra and
// kSubMap have no row, as the old layout lacked them.
const ParamBlockDescID kLegacyLayout[4] = {
    {TYPE_FLOAT, nullptr, TRUE, kAmount},
    {TYPE_INT, nullptr, FALSE, kCount},
    {TYPE_BOOL, nullptr, FALSE, kFlag},
    {TYPE_RGBA, nullptr, TRUE, kTint},
};
const ParamVersionDesc kLegacyVersions[1] = {ParamVersionDesc(kLegacyLayout, 4, 1)};

namespace {

template <class T>
class TestDesc : public ClassDesc2 {
public:
    // Keeps the name as a bare pointer, so it must outlive the descriptor; string literals do.
    TestDesc(const char* name, SClass_ID super, Class_ID id) : name_(name), super_(super), id_(id) {
        ClassDirectory::Instance().Add(this);
    }
    ~TestDesc() override { ClassDirectory::Instance().Remove(this); }
    int IsPublic() override { return 1; }
    // The branch has to be chosen at compile time, because TestNode has no constructor that takes
    // a BOOL.
    void* Create(BOOL loading) override {
        if constexpr (std::is_same_v<T, TestMap>) return new TestMap(loading);
        else return new T();
    }
    const char* ClassName() override { return name_; }
    SClass_ID SuperClassID() override { return super_; }
    Class_ID ClassID() override { return id_; }
    const char* Category() override { return ""; }

private:
    const char* name_;
    SClass_ID super_;
    Class_ID id_;
};

// Must be defined before the block descriptors, which take its address: objects in one source file
// are initialised in order of definition.
TestDesc<TestMap> mapDesc("TestMap", TEXMAP_CLASS_ID, kTestMapID);
TestDesc<TestNode> nodeDesc("TestNode", REF_TARGET_CLASS_ID, kTestNodeID);

ParamBlockDesc2 blockDesc(
    ParamBlockHeader{0, "params", 0, &mapDesc, P_AUTO_CONSTRUCT, 0, 0, 0, 0, 0, nullptr},
    {
        ParamDef(kAmount, "amount", TYPE_FLOAT, P_ANIMATABLE, 0).p_default(0.25f),
        ParamDef(kCount, "count", TYPE_INT, 0, 0).p_default(3),
        ParamDef(kFlag, "flag", TYPE_BOOL, 0, 0).p_default(0),
        ParamDef(kTint, "tint", TYPE_RGBA, P_ANIMATABLE, 0).p_default(Color(0.5f, 0.5f, 0.5f)),
        ParamDef(kExtra, "extra", TYPE_FLOAT, 0, 0).p_default(kExtraDefault),
        ParamDef(kSubMap, "sub", TYPE_TEXMAP, P_OWNERS_REF, 0).p_refno(1).p_subtexno(0),
    });

// A second block of the class, which no map builds: a stored block of the wrong descriptor.
ParamBlockDesc2 otherDesc(ParamBlockHeader{1, "other", 0, &mapDesc, 0, 0, 0, 0, 0, 0, nullptr},
                          {ParamDef(0, "other", TYPE_FLOAT, 0, 0).p_default(1.0f)});

}  // namespace

ParamBlockDesc2& TestMapBlockDesc() { return blockDesc; }

TestMap::TestMap(BOOL loading) {
    (void)loading;
    ++live;
    mapDesc.MakeAutoParamBlocks(this);
}

// The results of BeginChunk can be ignored because a writer failure sticks and comes back from the
// next checked call.
IOResult TestMap::Save(ISave* isave) {
    isave->BeginChunk(0x4000);
    IOResult r = MtlBase::Save(isave);
    if (r != IO_OK) return r;
    isave->EndChunk();
    isave->BeginChunk(kNoteChunk);
    r = WriteU32(isave, static_cast<std::uint32_t>(note));
    if (r != IO_OK) return r;
    return isave->EndChunk();
}

// A chunk with an unknown id is skipped by closing it unread. The chunk is closed before r is
// tested, so opens and closes stay paired on failure too.
IOResult TestMap::Load(ILoad* iload) {
    for (;;) {
        IOResult r = iload->OpenChunk();
        if (r == IO_END) break;
        if (r != IO_OK) return r;
        std::uint32_t v = 0;
        if (iload->CurChunkID() == 0x4000) r = MtlBase::Load(iload);
        else if (iload->CurChunkID() == kNoteChunk && (r = ReadU32(iload, v)) == IO_OK) note = static_cast<int>(v);
        iload->CloseChunk();
        if (r != IO_OK) return r;
    }
    // Conversion waits until after loading, and the loader takes ownership of the callback.
    iload->RegisterPostLoadCallback(new ParamBlock2PLCB(kLegacyVersions, 1, &blockDesc, this, 0));
    return IO_OK;
}

IOResult TestNode::Save(ISave* isave) {
    ULONG n = 0;
    isave->BeginChunk(kLabelChunk);
    IOResult r = isave->Write(label.data(), static_cast<ULONG>(label.size()), &n);
    if (r != IO_OK) return r;
    return isave->EndChunk();
}

// Opens every chunk below the current one, as a reader of nested data would.
static IOResult Walk(ILoad* iload) {
    for (;;) {
        IOResult r = iload->OpenChunk();
        if (r == IO_END) return IO_OK;
        if (r != IO_OK) return r;
        r = iload->CurChunkHoldsChunks() ? Walk(iload) : IO_OK;
        iload->CloseChunk();
        if (r != IO_OK) return r;
    }
}

IOResult TestNode::Load(ILoad* iload) {
    for (;;) {
        IOResult r = iload->OpenChunk();
        if (r == IO_END) return IO_OK;
        if (r != IO_OK) return r;
        if (iload->CurChunkID() == kLabelChunk) {
            label.assign(iload->Remaining(), '\0');
            ULONG n = 0;
            r = iload->Read(label.data(), static_cast<ULONG>(label.size()), &n);
        } else if (iload->CurChunkID() == kTreeChunk) {
            r = Walk(iload);
        }
        iload->CloseChunk();
        if (r != IO_OK) return r;
    }
}

}  // namespace streamtest
