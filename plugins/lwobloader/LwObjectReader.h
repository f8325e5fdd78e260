#pragma once
// The frame of the LWOB and LWO2 readers: the file opened and closed, the form's chunks walked
// one by one (odd lengths padded), the point table, and the meshes discarded when the read
// fails. A reader handles the chunks of its layout.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "plugins/lwobloader/LwChunks.h"
#include "plugins/lwobloader/LwMeshes.h"
#include "quarn/files/PluginAbi.h"

struct LwscObject;

class LwObjectReader {
public:
    virtual ~LwObjectReader() = default;
    LwObjectReader(const LwObjectReader&) = delete;
    LwObjectReader& operator=(const LwObjectReader&) = delete;

    // Reads the file: 0 or a plug-in result code; a failure leaves no mesh.
    int32_t Run();

protected:
    // formType "LWOB" or "LWO2"; shortCode the answer to a file too short for the form header.
    LwObjectReader(const PluginHostTable* host, const char* path, LwscObject* scene, const char* formType,
                   int32_t shortCode);

    // One chunk of the form, its body of length bytes (without the pad byte) to consume.
    virtual int32_t ReadChunk(const char id[4], uint32_t length) = 0;
    // After the last chunk: the object's meshes ended and the object placed for a scene.
    virtual int32_t EndRead() = 0;

    // "PNTS": length / 12 points replace the table (each layer's polygons index its own).
    int32_t ReadPoints(uint32_t length);
    // Ends the meshes into the group; the object made (also kept in the scene's record).
    PluginObject EndObject(const char* group);
    // Places the object made as the scene says (nothing for a stand-alone object).
    void PlaceForScene(PluginObject made);
    // Walks the sub-chunks (identifier, U2 length, body padded to even) in the rest of a chunk,
    // left bytes: read (identifier, body length) takes what it uses of the body and answers the
    // bytes taken, or minus a result code; the rest of each body is skipped.
    template <class Read> int32_t ReadSubChunks(uint32_t left, Read read)
    {
        while (left >= 6) {
            char id[4];
            uint16_t sub = 0;
            if (!ReadSubChunkHeader(*stream_, id, sub))
                return kPlugErrFile;
            left -= 6;
            const uint32_t body = std::min<uint32_t>(sub + (sub & 1u), left);
            left -= body;
            const int64_t taken = read(id, body);
            if (taken < 0)
                return int32_t(-taken);
            if (const int32_t result = Skip(body - uint32_t(taken)))
                return result;
        }
        return Skip(left);
    }
    // Consumes n bytes: 0, or 10003 when the file ends first.
    int32_t Skip(uint64_t n) { return stream_->Skip(n) ? 0 : int32_t(kPlugErrFile); }

    const PluginHostTable* host_;
    const char* path_;
    LwscObject* scene_;
    PluginDoc doc_ = nullptr;
    std::unique_ptr<LwStream> stream_;
    std::unique_ptr<LwMeshBuilder> meshes_;
    std::vector<float> points_;
    char vertexText_[64] = {}, polygonText_[64] = {}, smoothingText_[64] = {};

private:
    int32_t ReadForm();

    const char* formType_;
    int32_t shortCode_;
    int64_t fileSize_ = 0;
};
