// Scene-stream framing shared by the host's own maps: a chunk with the base material data, then one
// chunk with the map's own parameters. Internal to the platform library.
#pragma once
#include "platform/stream/stream.h"
#include "platform/render/texmap.h"

constexpr USHORT kHostMapBaseChunk = 0x4000;
constexpr USHORT kHostMapParamsChunk = 0x4100;

template <class WriteParams>
IOResult SaveHostMap(MtlBase* map, ISave* isave, WriteParams writeParams) {
    IOResult r;
    if ((r = isave->BeginChunk(kHostMapBaseChunk)) != IO_OK) return r;
    if ((r = map->MtlBase::Save(isave)) != IO_OK) return r;
    if ((r = isave->EndChunk()) != IO_OK) return r;
    if ((r = isave->BeginChunk(kHostMapParamsChunk)) != IO_OK) return r;
    if ((r = writeParams(isave)) != IO_OK) return r;
    return isave->EndChunk();
}

// `readParams` reads the whole parameter chunk and stores nothing unless every value is sound.
// The parameter chunk must be there exactly once and be read to its end; chunks of unknown id,
// written by a later version, are skipped.
template <class ReadParams>
IOResult LoadHostMap(MtlBase* map, ILoad* iload, ReadParams readParams) {
    bool sawParams = false;
    IOResult r;
    while ((r = iload->OpenChunk()) == IO_OK) {
        IOResult res = IO_OK;
        switch (iload->CurChunkID()) {
            case kHostMapBaseChunk:
                res = map->MtlBase::Load(iload);
                break;
            case kHostMapParamsChunk:
                if (sawParams) return IO_ERROR;
                sawParams = true;
                res = readParams(iload);
                if (res == IO_OK && iload->Remaining() != 0) res = IO_ERROR;
                break;
            default:
                break;
        }
        if (res != IO_OK) return res == IO_END ? IO_ERROR : res;
        if ((r = iload->CloseChunk()) != IO_OK) return r;
    }
    if (r != IO_END) return r;
    return sawParams ? IO_OK : IO_ERROR;
}

inline IOResult WriteAColor(ISave* s, const AColor& c) {
    IOResult r;
    if ((r = WriteF32(s, c.r)) != IO_OK) return r;
    if ((r = WriteF32(s, c.g)) != IO_OK) return r;
    if ((r = WriteF32(s, c.b)) != IO_OK) return r;
    return WriteF32(s, c.a);
}

inline IOResult ReadAColor(ILoad* l, AColor& c) {
    IOResult r;
    if ((r = ReadF32(l, c.r)) != IO_OK) return r;
    if ((r = ReadF32(l, c.g)) != IO_OK) return r;
    if ((r = ReadF32(l, c.b)) != IO_OK) return r;
    return ReadF32(l, c.a);
}
