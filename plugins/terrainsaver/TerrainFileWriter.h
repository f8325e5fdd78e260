// Writes the terrain's mesh object as a Skarvo file: the object (and, for a symmetric terrain,
// its mirror image first) in world space with the file's vertical axis, the texture picture
// embedded, coordinates at 13 bits.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct PluginHostTable;
struct PluginImageRecord;

namespace yqk {
class DuTrans;
class Picture;
}  // namespace yqk

class CTerrainFileWriter {
public:
    CTerrainFileWriter() = default;
    CTerrainFileWriter(const CTerrainFileWriter&) = delete;
    CTerrainFileWriter& operator=(const CTerrainFileWriter&) = delete;
    ~CTerrainFileWriter() { Release(); }

    static constexpr uint32_t kWorldSpaceFlag = 0x80000;
    static constexpr int32_t kCoordinateBits = 13;

    // 0; 10019 without an object; 9 without memory for the texture or the mirror image; 10002
    // when the texture cannot be attached; 1 when the library fails. The file appears under
    // path only when it was written whole.
    int Write(yqk::DuTrans* object, const float transform[12], bool mirrored);

    // The objects the file receives, in order; the object itself is changed in place (and owned
    // by the caller), a mirror image is new and owned by the list's caller.
    void PrepareObjects(yqk::DuTrans& object, const float transform[12], bool mirrored,
                        std::vector<yqk::DuTrans*>& objects);

    // The texture of the file: the first map kind of records (the ten map records of the export
    // record), rendered by the host when it does not hold it yet, as red, green and blue bytes.
    // 0 with or without a texture, or the host's error; maps rendered here are freed on every
    // outcome.
    int PrepareTexture(PluginImageRecord* records, const int size[2]);
    // Gives the texture's pixel block back to the host.
    void Release();

    const PluginHostTable* host = nullptr;
    void* hostObject = nullptr;  // the host's object the maps are rendered for
    std::string path;
    const yqk::Picture* texture = nullptr;  // borrowed; the object gets its own copy
    float xOffset = 0, zOffset = 0, uExtent = 1, vExtent = 1;

private:
    char* pixelBlock_ = nullptr;
    yqk::Picture* ownTexture_ = nullptr;
};
