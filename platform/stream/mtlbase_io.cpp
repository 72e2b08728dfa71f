// The base material data that every material and map writes inside its base chunk.
#include "platform/stream/stream.h"
#include "platform/render/texmap.h"

namespace {
constexpr USHORT kMtlName = 0x4001;     // the name's bytes, no terminator
constexpr USHORT kMtlGBuffer = 0x4002;  // the G-buffer id, 32 bits
}  // namespace

IOResult MtlBase::Save(ISave* isave) {
    ULONG n = 0;
    IOResult r = isave->BeginChunk(kMtlName);
    if (r == IO_OK) r = isave->Write(name_.data(), static_cast<ULONG>(name_.size()), &n);
    if (r == IO_OK) r = isave->EndChunk();
    if (r == IO_OK) r = isave->BeginChunk(kMtlGBuffer);
    if (r == IO_OK) r = WriteU32(isave, static_cast<std::uint32_t>(gbufID_));
    if (r == IO_OK) r = isave->EndChunk();
    return r;
}

IOResult MtlBase::Load(ILoad* iload) {
    for (;;) {
        IOResult r = iload->OpenChunk();
        if (r == IO_END) return IO_OK;
        if (r != IO_OK) return r;
        switch (iload->CurChunkID()) {
            case kMtlName: {
                // The chunk has been checked against the buffer, so its size is what is really there.
                std::string name(iload->Remaining(), '\0');
                ULONG n = 0;
                r = iload->Read(name.data(), static_cast<ULONG>(name.size()), &n);
                if (r == IO_OK) name_ = std::move(name);
                break;
            }
            case kMtlGBuffer: {
                std::uint32_t id = 0;
                r = ReadU32(iload, id);
                if (r == IO_OK) gbufID_ = static_cast<int>(id);
                break;
            }
            default:
                break;
        }
        iload->CloseChunk();
        if (r != IO_OK) return r;
    }
}
