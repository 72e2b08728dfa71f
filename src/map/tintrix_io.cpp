/*
 * Writes a map's base data and version number as two chunks, and reads them back in whatever order
 * they come. Load then registers the conversion of old parameter blocks and, for a map of another
 * version, a TXPostLoad that finishes the work after the scene is read. The loading flag stays set
 * until one of the two clears it.
 */
#include "src/map/tintrix_io.h"

#include "src/map/tintrix.h"
#include "src/params/tintrix_params.h"

// The last number of each row is the parameter id its value lands on: floats 0 to 13, integers 14
// to 16, switches 17 to 19, a colour at 20.
const ParamBlockDescID legacyLayoutV1[21] = {
    {TYPE_FLOAT, nullptr, TRUE, 0},  {TYPE_FLOAT, nullptr, TRUE, 1},  {TYPE_FLOAT, nullptr, TRUE, 2},
    {TYPE_FLOAT, nullptr, TRUE, 3},  {TYPE_FLOAT, nullptr, TRUE, 4},  {TYPE_FLOAT, nullptr, TRUE, 5},
    {TYPE_FLOAT, nullptr, TRUE, 6},  {TYPE_FLOAT, nullptr, TRUE, 7},  {TYPE_FLOAT, nullptr, TRUE, 8},
    {TYPE_FLOAT, nullptr, TRUE, 9},  {TYPE_FLOAT, nullptr, TRUE, 10}, {TYPE_FLOAT, nullptr, TRUE, 11},
    {TYPE_FLOAT, nullptr, TRUE, 12}, {TYPE_FLOAT, nullptr, TRUE, 13}, {TYPE_INT, nullptr, FALSE, 14},
    {TYPE_INT, nullptr, FALSE, 15},  {TYPE_INT, nullptr, FALSE, 16},  {TYPE_BOOL, nullptr, FALSE, 17},
    {TYPE_BOOL, nullptr, FALSE, 18}, {TYPE_BOOL, nullptr, FALSE, 19}, {TYPE_RGBA, nullptr, TRUE, 20},
};

const ParamVersionDesc legacyVersions[1] = {ParamVersionDesc(legacyLayoutV1, 21, 1)};

IOResult Tintrix::Save(ISave* isave) {
    isave->BeginChunk(BASE_CHUNK);
    IOResult res = MtlBase::Save(isave);
    if (res != IO_OK) return res;
    isave->EndChunk();

    isave->BeginChunk(VERSION_CHUNK);
    const int version = FILE_VERSION;
    // Low byte first whatever the processor: 513 is stored as 1, 2, 0, 0, and Load rebuilds it as
    // 1 + 2 * 256.
    const unsigned char bytes[4] = {static_cast<unsigned char>(version & 0xFF),
                                    static_cast<unsigned char>((version >> 8) & 0xFF),
                                    static_cast<unsigned char>((version >> 16) & 0xFF),
                                    static_cast<unsigned char>((version >> 24) & 0xFF)};
    ULONG written = 0;
    res = isave->Write(bytes, 4, &written);
    if (res != IO_OK) return res;
    isave->EndChunk();
    return IO_OK;
}

IOResult Tintrix::Load(ILoad* iload) {
    // Stays 0 when the file has no version chunk, which is what TXPostLoad tests for.
    int version = 0;
    IOResult next;
    while ((next = iload->OpenChunk()) == IO_OK) {
        IOResult res = IO_OK;
        switch (iload->CurChunkID()) {
            case VERSION_CHUNK: {
                unsigned char bytes[4] = {0, 0, 0, 0};
                ULONG nread = 0;
                res = iload->Read(bytes, 4, &nread);
                version = static_cast<int>(static_cast<unsigned>(bytes[0]) | (static_cast<unsigned>(bytes[1]) << 8) |
                                           (static_cast<unsigned>(bytes[2]) << 16) |
                                           (static_cast<unsigned>(bytes[3]) << 24));
                break;
            }
            case BASE_CHUNK:
                res = MtlBase::Load(iload);
                break;
            // Unknown chunks are passed over and do not fail the load.
            default:
                break;
        }
        iload->CloseChunk();
        if (res != IO_OK) return res;
    }
    // Damaged data is a failure, not the end of the map's chunks: read as the end, it would pass
    // for a file without a version and switch the map into old-file mode.
    if (next != IO_END) return next;
    // Registered ahead of TXPostLoad, which needs the block that this conversion yields.
    iload->RegisterPostLoadCallback(new ParamBlock2PLCB(legacyVersions, 1, &TintrixParamBlockDesc(), this, 0));
    if (version == FILE_VERSION) loading = FALSE;
    else iload->RegisterPostLoadCallback(new TXPostLoad(this, version));
    return IO_OK;
}

void TXPostLoad::proc(ILoad*) {
    if (version == 0) {
        // Without a block the switches are skipped, but loading still ends below.
        if (IParamBlock2* pb = map->GetParamBlock(0)) {
            pb->SetValue(tx_old_file_mode, 0, 1);
            pb->SetValue(tx_pre_on, 0, 1);
            pb->SetValue(tx_hsv_on, 0, 1);
            pb->SetValue(tx_rgba_on, 0, 1);
        }
    }
    map->loading = FALSE;
    // Load made this object with new and keeps no pointer to it, so nothing may use it after this.
    delete this;
}
