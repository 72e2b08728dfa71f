/*
 * Turns parameter blocks into chunks of the scene stream and back. Each block starts with a chunk
 * that identifies it, followed by one chunk per stored value; loading insists on that first chunk
 * and then reads until the level ends. Both kinds of block share WriteTypedValue and
 * ReadTypedValue, so type, value and keys have one byte layout. An IParamBlock2 finds its
 * descriptor first and fills a fresh block by parameter id, while a legacy block gathers its
 * values before it can be built.
 */
#include "platform/stream/pblock_io.h"

#include <cstdio>
#include "platform/pblock/classdesc2.h"

namespace {

constexpr USHORT kPB2Owner = 0x0200;   // owner super class, class id, block id
constexpr USHORT kPB2Param = 0x0210;   // one parameter: id, type, value, keys
constexpr USHORT kLegacyVersion = 0x0300;
constexpr USHORT kLegacyParam = 0x0310;  // one value, in index order: type, value, keys

std::string Hex(unsigned long v) {
    char b[24];
    std::snprintf(b, sizeof b, "0x%lX", v);
    return b;
}

// Bytes a stored value of type `t` takes; 0 for a type that is no stored value.
std::uint32_t ValueSize(ParamType2 t) {
    // These sizes must agree with what WriteValue puts out: ReadTypedValue computes the length of
    // the key list from them, so a mismatch would make it refuse valid data.
    switch (t) {
        case TYPE_FLOAT: case TYPE_INT: case TYPE_BOOL: return 4;
        case TYPE_RGBA: case TYPE_POINT3: return 12;
        default: return 0;
    }
}

IOResult WriteValue(ISave* s, ParamType2 t, const PB2Value& v) {
    if (t == TYPE_FLOAT) return WriteF32(s, v.f);
    if (t == TYPE_INT || t == TYPE_BOOL) return WriteU32(s, static_cast<std::uint32_t>(v.i));
    // Whatever is not a float, int or bool lands here and is written through `v.c` as three
    // floats. The callers sort out unstorable types before the call, since this function does not
    // report them.
    IOResult r = WriteF32(s, v.c.r);
    if (r == IO_OK) r = WriteF32(s, v.c.g);
    if (r == IO_OK) r = WriteF32(s, v.c.b);
    return r;
}

IOResult ReadValue(ILoad* l, ParamType2 t, PB2Value& v) {
    if (t == TYPE_FLOAT) return ReadF32(l, v.f);
    if (t == TYPE_INT || t == TYPE_BOOL) {
        std::uint32_t u = 0;
        IOResult r = ReadU32(l, u);
        v.i = static_cast<int>(u);
        return r;
    }
    IOResult r = ReadF32(l, v.c.r);
    if (r == IO_OK) r = ReadF32(l, v.c.g);
    if (r == IO_OK) r = ReadF32(l, v.c.b);
    return r;
}

// Type, value and keys: the tail of both kinds of parameter chunk.
IOResult WriteTypedValue(ISave* s, ParamType2 t, const PB2Value& v, const std::vector<ParamKey>& keys) {
    // A float with two keys takes 4 bytes of type, 4 of value, 4 of key count and twice 4 + 4 for
    // time and value, 28 bytes in all. Key values carry no type of their own; they use `t`.
    IOResult r = WriteU32(s, static_cast<std::uint32_t>(t));
    if (r == IO_OK) r = WriteValue(s, t, v);
    if (r == IO_OK) r = WriteU32(s, static_cast<std::uint32_t>(keys.size()));
    for (std::size_t k = 0; r == IO_OK && k < keys.size(); ++k) {
        r = WriteU32(s, static_cast<std::uint32_t>(keys[k].t));
        if (r == IO_OK) r = WriteValue(s, t, keys[k].v);
    }
    return r;
}

bool ReadTypedValue(ILoad* l, ParamType2& t, PB2Value& v, std::vector<ParamKey>& keys, std::string& error) {
    std::uint32_t type = 0, count = 0;
    if (ReadU32(l, type) != IO_OK) return error = l->Error(), false;
    t = static_cast<ParamType2>(type & 0xFF);
    std::uint32_t size = ValueSize(t);
    // The high bits are tested separately because the mask hides them: a stored 257 would become 1
    // in `t` and could pass for another type.
    if (size == 0 || type > 0xFF) return error = "type " + std::to_string(type) + " is not a stored value type", false;
    if (ReadValue(l, t, v) != IO_OK || ReadU32(l, count) != IO_OK) return error = l->Error(), false;
    // The count must describe exactly the bytes that follow, so it can never ask for more memory
    // than the chunk holds.
    std::uint64_t need = static_cast<std::uint64_t>(count) * (4 + size);
    // With two float keys `need` is 2 * (4 + 4) = 16, so exactly 16 bytes must be left; a surplus
    // is refused as well as a shortage. The product is 64 bits wide because a large count times 16
    // does not fit in 32.
    if (need != l->Remaining())
        return error = std::to_string(count) + " keys need " + std::to_string(need) + " bytes, the chunk has " +
                       std::to_string(l->Remaining()), false;
    keys.clear();
    keys.reserve(count);
    for (std::uint32_t k = 0; k < count; ++k) {
        std::uint32_t time = 0;
        ParamKey key{0, PB2Value{}};
        if (ReadU32(l, time) != IO_OK || ReadValue(l, t, key.v) != IO_OK) return error = l->Error(), false;
        key.t = static_cast<TimeValue>(time);
        keys.push_back(key);
    }
    return true;
}

// Gives the loaders a one-line exit: the block made so far, if there is one, is deleted and a null
// of the right type comes back. A literal nullptr does not let the compiler deduce Block, so those
// calls name it.
template <class Block>
Block* Fail(Block* pb, std::string& error, std::string why) {
    if (pb) pb->DeleteMe();
    error = std::move(why);
    return nullptr;
}

}  // namespace

// Defined here rather than with the rest of the block: only loading needs it.
BOOL IParamBlock2::SetConstant(ParamID id, const PB2Value& v) {
    int i = desc_->IDtoIndex(id);
    if (i < 0) return FALSE;
    // The value goes into the slot without a type check; LoadParamBlock2 compares the stored type
    // with the definition before it calls this.
    slots_[i].value = v;
    return TRUE;
}

IOResult SaveParamBlock2(ISave* isave, IParamBlock2* pb, std::string& error) {
    ParamBlockDesc2* desc = pb->GetDesc();
    ClassDesc2* cd = desc ? desc->ClassDesc() : nullptr;
    // Loading reaches the descriptor through the class, so a block that cannot name its class
    // could not be found again. Nothing has been written yet at this point.
    if (!cd) return error = "parameter block " + std::to_string(pb->ID()) + " has a descriptor without a class", IO_ERROR;
    IOResult r = isave->BeginChunk(kPB2Owner);
    if (r == IO_OK) r = WriteU32(isave, cd->SuperClassID());
    if (r == IO_OK) r = WriteU32(isave, cd->ClassID().PartA());
    if (r == IO_OK) r = WriteU32(isave, cd->ClassID().PartB());
    if (r == IO_OK) r = WriteU16(isave, static_cast<std::uint16_t>(pb->ID()));
    if (r == IO_OK) r = isave->EndChunk();
    for (int i = 0; r == IO_OK && i < desc->Count(); ++i) {
        const ParamDef& def = desc->paramdefs(i);
        // Maps are references of the owner, restored with its references, not values of the block.
        if (ValueSize(def.type) == 0) continue;
        r = isave->BeginChunk(kPB2Param);
        if (r == IO_OK) r = WriteU16(isave, static_cast<std::uint16_t>(def.id));
        if (r == IO_OK) r = WriteTypedValue(isave, def.type, pb->GetConstant(def.id), pb->GetKeys(def.id));
        if (r == IO_OK) r = isave->EndChunk();
    }
    // The stream's text is used only when `error` is empty, so a caller that reuses a string has
    // to clear it first.
    if (r != IO_OK && error.empty()) error = isave->Error();
    return r;
}

IParamBlock2* LoadParamBlock2(ILoad* l, std::string& error) {
    IOResult r = l->OpenChunk();
    if (r == IO_ERROR) return Fail<IParamBlock2>(nullptr, error, l->Error());
    if (r != IO_OK || l->CurChunkID() != kPB2Owner)
        return Fail<IParamBlock2>(nullptr, error, "parameter block does not begin with its owner chunk");
    // Three 32-bit ids and one 16-bit block id make 14 bytes.
    if (l->Remaining() != 14)
        return Fail<IParamBlock2>(nullptr, error, "owner chunk of the parameter block has " +
                                                      std::to_string(l->Remaining()) + " bytes, not 14");
    std::uint32_t super = 0, a = 0, b = 0;
    std::uint16_t id = 0;
    ReadU32(l, super);
    ReadU32(l, a);
    ReadU32(l, b);
    ReadU16(l, id);
    l->CloseChunk();
    ClassDesc* cd = ClassDirectory::Instance().Find(super, Class_ID(a, b));
    if (!cd)
        return Fail<IParamBlock2>(nullptr, error, "parameter block of an unknown class (super class " + Hex(super) +
                                                      ", class id " + Hex(a) + ":" + Hex(b) + ")");
    ParamBlockDesc2* desc = cd->GetParamBlockDescByID(static_cast<BlockID>(id));
    if (!desc)
        return Fail<IParamBlock2>(nullptr, error, std::string("class ") + (cd->ClassName() ? cd->ClassName() : "?") +
                                                      " has no parameter block " + std::to_string(static_cast<short>(id)));

    IParamBlock2* pb = CreateParameterBlock2(desc, nullptr);
    // Every chunk left on this level is taken as part of the block, in any order; those with an id
    // other than kPB2Param are closed unread.
    for (;;) {
        r = l->OpenChunk();
        if (r == IO_END) break;
        if (r != IO_OK) return Fail(pb, error, l->Error());
        if (l->CurChunkID() == kPB2Param) {
            std::uint16_t pid = 0;
            ParamType2 t;
            PB2Value v;
            std::vector<ParamKey> keys;
            std::string why;
            if (ReadU16(l, pid) != IO_OK) return Fail(pb, error, l->Error());
            // The cast to short shows negative ids as such: 0xFFFF is reported as -1.
            std::string where = "parameter " + std::to_string(static_cast<short>(pid)) + ": ";
            // The chunk is parsed before its id is looked up, so malformed bytes fail the load
            // even in a parameter that would be dropped.
            if (!ReadTypedValue(l, t, v, keys, why)) return Fail(pb, error, where + why);
            // A parameter the class no longer defines is dropped; one it defines must match in type.
            if (const ParamDef* def = desc->GetParamDef(static_cast<ParamID>(pid))) {
                if (def->type != t)
                    return Fail(pb, error, where + "stored as type " + std::to_string(t) + ", the class defines type " +
                                               std::to_string(def->type));
                if (!keys.empty() && !(def->flags & P_ANIMATABLE))
                    return Fail(pb, error, where + "has keys but is not animatable");
                pb->SetConstant(def->id, v);
                if (!keys.empty()) pb->SetKeys(def->id, std::move(keys));
            }
        }
        l->CloseChunk();
    }
    return pb;
}

IOResult SaveLegacyBlock(ISave* isave, IParamBlock* pb, std::string& error) {
    IOResult r = isave->BeginChunk(kLegacyVersion);
    if (r == IO_OK) r = WriteU32(isave, static_cast<std::uint32_t>(pb->GetVersion()));
    if (r == IO_OK) r = isave->EndChunk();
    for (int i = 0; r == IO_OK && i < pb->NumParams(); ++i) {
        // A value cannot be skipped here as in SaveParamBlock2: legacy values have no ids and
        // loading numbers them by position, so a gap would shift every later one.
        if (!IParamBlock::TypeSupported(pb->GetParameterType(i)))
            return error = "legacy block value " + std::to_string(i) + " has an unsupported type", IO_ERROR;
        r = isave->BeginChunk(kLegacyParam);
        if (r == IO_OK) r = WriteTypedValue(isave, pb->GetParameterType(i), pb->GetConstant(i), pb->GetKeys(i));
        if (r == IO_OK) r = isave->EndChunk();
    }
    if (r != IO_OK && error.empty()) error = isave->Error();
    return r;
}

IParamBlock* LoadLegacyBlock(ILoad* l, std::string& error) {
    IOResult r = l->OpenChunk();
    if (r == IO_ERROR) return Fail<IParamBlock>(nullptr, error, l->Error());
    if (r != IO_OK || l->CurChunkID() != kLegacyVersion)
        return Fail<IParamBlock>(nullptr, error, "legacy block does not begin with its version chunk");
    std::uint32_t version = 0;
    if (l->Remaining() != 4 || ReadU32(l, version) != IO_OK)
        return Fail<IParamBlock>(nullptr, error, "version chunk of the legacy block is not 4 bytes");
    l->CloseChunk();

    // Holds one parsed value until all are known, because the block's constructor takes the full
    // type list at once.
    struct Stored {
        ParamType2 type;
        PB2Value value;
        std::vector<ParamKey> keys;
    };
    std::vector<Stored> values;
    for (;;) {
        r = l->OpenChunk();
        if (r == IO_END) break;
        if (r != IO_OK) return Fail<IParamBlock>(nullptr, error, l->Error());
        if (l->CurChunkID() == kLegacyParam) {
            Stored s{TYPE_FLOAT, PB2Value{}, {}};
            std::string why;
            if (!ReadTypedValue(l, s.type, s.value, s.keys, why))
                return Fail<IParamBlock>(nullptr, error, "legacy block value " + std::to_string(values.size()) + ": " + why);
            values.push_back(std::move(s));
        }
        l->CloseChunk();
    }
    std::vector<ParamType> types;
    for (const Stored& s : values) types.push_back(s.type);
    auto* pb = new IParamBlock(std::move(types), static_cast<int>(version));
    // The block was built from the same list, so index i has the type that values[i] was stored
    // with. The keys are moved out, so `values` is spent afterwards.
    for (std::size_t i = 0; i < values.size(); ++i) {
        pb->SetConstant(static_cast<int>(i), values[i].value);
        pb->SetKeys(static_cast<int>(i), std::move(values[i].keys));
    }
    return pb;
}
