#pragma once
// COldQuarnFile: the reader of scene documents in the older plain-file layout, which predates
// resource composite files. The file is big-endian throughout:
//   header (88 bytes): "0.02", a layout code ("__ot", "w__t", "w_ot", "waot" or "w___"), the
//     document block's offset (8) and size (12, always 6310), the first record's offset (24)
//     and the record count (28);
//   document block (6310 bytes): the sky record (0), the current camera (158), further cameras
//     and saved views (not imported), 64 family entries (3350), the document window's and the
//     render image's rectangles (5790, 5798), a sky switch byte (5816) and the high and low
//     cloud layers' texture descriptions (5846, 6078);
//   object records, chained by their length field: a 518-byte head ("obBc", length, data flag
//     and size, four procedural and four picture blocks by offset and size, 406 bytes of object
//     data from 112), then the data block; the side blocks lie anywhere in the file.
// A 32-byte texture or picture block is a reference: the name field of a block another record
// stores in full. The whole-file import finds it among the textures made so far; the material
// reading of ReadNextMaterial looks for it through the whole file.
//
// Entities go into an object database; the document adopts it (open) or merges it. Counts,
// offsets and sizes come from the file: nothing is allocated or read for a block that does not
// lie inside the file.

#include <cstdint>
#include <string>
#include <vector>

#include "fulcrum/core/File.h"
#include "fulcrum/core/FileSp.h"
#include "fulcrum/core/Vector.h"
#include "quarn/scene/3dDocument.h"

class C3dBaseSys;
class C3dCamera;
class C3dMaterial;
class C3dObject;
class C3dTexture;
class CBaseTexture;
class CSkyFogPresets;
class C3dSky;

class COldQuarnFile : public COlderDocumentReader {
public:
    static constexpr uint32_t kHeaderSize = 88;
    static constexpr uint32_t kDocumentBlockSize = 6310;
    static constexpr uint32_t kRecordHeadSize = 518;
    static constexpr uint32_t kObjectDataAt = 112;
    static constexpr uint32_t kObjectDataSize = 406;
    static constexpr uint32_t kMaterialAt = 178;  // in the object data
    static constexpr uint32_t kDescriptionSize = 232;
    static constexpr uint32_t kReferenceSize = 32;
    static constexpr uint32_t kFamilyEntries = 64;

    // A texture made for a block stored in full, under its 32-byte name field.
    struct SDupTexture {
        uint8_t name[kReferenceSize];
        CBaseTexture* texture;  // the list holds one reference
    };

    // One record while it is converted: the object data, the data block, the four procedural
    // and the four picture blocks, and the material made for it.
    class CObjectFileData {
    public:
        CObjectFileData() = default;
        ~CObjectFileData();
        CObjectFileData(const CObjectFileData&) = delete;
        CObjectFileData& operator=(const CObjectFileData&) = delete;
        bool IsValid() const { return true; }
        uint8_t objectData[kObjectDataSize] = {};
        std::vector<uint8_t> data;
        std::vector<uint8_t> procedural[4];
        std::vector<uint8_t> pictures[4];
        // Made by the conversion; the owner (when there is one) holds it, else this record
        // does until it is taken (TakeMaterial) or the record goes.
        C3dMaterial* material = nullptr;
        bool ownsMaterial = false;
        C3dMaterial* TakeMaterial();
        // Disposes of a material the record still owns and forgets the material.
        void DropMaterial();
    };

    // Opens the file for reading; IsOpened tells whether that worked, OpenError why not.
    explicit COldQuarnFile(const CFileSp& file);
    ~COldQuarnFile() override;
    COldQuarnFile(const COldQuarnFile&) = delete;
    COldQuarnFile& operator=(const COldQuarnFile&) = delete;

    bool IsOpened() const { return opened_; }
    int32_t OpenError() const { return openError_; }

    // ---- The document's reading ---------------------------------------------------------------
    // An older document when the file opened and its header is right; Error says why not.
    bool IsValid() const override;
    int32_t Error() const override;
    // The whole file with its scene into the database; the records' group fields go to groups.
    int32_t Import(C3dBaseSys* database, std::vector<SOlderGroupRecord>& groups) override;
    // The document size of the document-window rectangle.
    void ConvertSettings(SDocSettings& settings) override;
    void RenderSize(int32_t& width, int32_t& height) override;

    // ---- The reader ---------------------------------------------------------------------------
    // Reads the file into the database: with the scene, also the document block and ReadScene.
    // 0, or the first error (the entities made before stay in the database).
    virtual int32_t Import(C3dBaseSys* database, bool withScene);
    // The standard cameras, the sun light, the sky and the cloud textures from the document
    // block; 9 or 13 when one cannot be made.
    virtual int32_t ReadScene(C3dBaseSys* database);
    // One camera, added to the database when one is given, with its defaults; 9 or 13.
    virtual int32_t NewCamera(C3dCamera*& out, C3dBaseSys* database);
    // The document window's and the render image's sizes; false before the header or the
    // document block was read.
    bool GetDocumentSize(C2iVector& size) const;
    bool GetImageSize(C2iVector& size) const;
    // The next record's material alone (its references looked up through the file): 0, 9 for
    // an invalid holder, 25 after the last record, or the read's error.
    int32_t ReadNextMaterial(CObjectFileData& record);

    // The file's sky table (header words 8 and 9: its offset and count) holds 694-byte records:
    // the 158-byte sky record, then the two cloud descriptions at 222 and 454.
    static constexpr uint32_t kSkyRecordSize = 694;
    static constexpr uint32_t kSkyRecordCloudsAt = 222;
    // The next record of the sky table into the sky and its two cloud textures (made when it
    // has none): 0, 25 after the last record, -39 for a record past the file's end, or the
    // header's or the file's error.
    int32_t ReadNextOldSky(C3dSky& sky);

    int32_t ReadHeader();
    int32_t ReadDocumentBlock();
    int32_t ReadObjectRecord(CObjectFileData& record, bool resolve);
    // Replaces the 32-byte reference in block by the full block of that name stored with a
    // record: 0, 6 when none is found, 2 for a bad record, 9 without memory, or a read error.
    int32_t FindSharedBlock(std::vector<uint8_t>& block, bool procedural);

    // The group fields of the records read, for the document's group rebuilding.
    std::vector<SOlderGroupRecord>& GroupRecords() { return groups_; }
    // The textures made for blocks stored in full, newest last.
    std::vector<SDupTexture>& ProceduralList() { return proceduralList_; }
    std::vector<SDupTexture>& PictureList() { return pictureList_; }
    const uint8_t* DocumentBlock() const { return documentRead_ ? documentBlock_ : nullptr; }
    uint32_t HeaderWord(uint32_t index) const { return index < 10 ? header_[index] : 0; }

    // The import's progress text when the program carries none.
    static constexpr const char* kImportProgressFallback = "12Importing File";

protected:
    // The record's entity by its type code: 0 (also for a type without a handler) or the
    // handler's error.
    virtual int32_t ConvertRecord(CObjectFileData& record, C3dBaseSys* database);

private:
    // count bytes at offset into out (resized): the file's code, -39 when the range runs past
    // the end of the file (nothing allocated then), 9 without memory.
    int32_t ReadBlock_(uint32_t offset, uint32_t count, std::vector<uint8_t>& out);
    int32_t ReadExact_(uint32_t offset, uint32_t count, uint8_t* out);
    int32_t ReadHead_(uint32_t offset, uint8_t* head);
    void ReleaseLists_();

    CFile file_;
    bool opened_ = false;
    int32_t openError_ = 0;
    bool headerRead_ = false;
    int32_t headerError_ = 0;
    uint32_t fileSize_ = 0;
    uint32_t header_[10] = {};
    uint8_t documentBlock_[kDocumentBlockSize] = {};
    bool documentRead_ = false;
    uint32_t recordPosition_ = 0;
    uint32_t recordsRead_ = 0;
    uint32_t skiesRead_ = 0;
    std::vector<SDupTexture> proceduralList_;
    std::vector<SDupTexture> pictureList_;
    std::vector<SOlderGroupRecord> groups_;
};

// The program's reader: cameras of the program's own kind, the families of the document block
// applied to the document's families, and imported objects named by their type through the
// document window.
class CQuarnOldQuarnFile : public COldQuarnFile {
public:
    explicit CQuarnOldQuarnFile(const CFileSp& file) : COldQuarnFile(file) {}
    // Every imported object of family '3dob' named by its type; 1 without a document window.
    int32_t Import(C3dBaseSys* database, bool withScene) override;
    using COldQuarnFile::Import;
    int32_t ReadScene(C3dBaseSys* database) override;
    int32_t NewCamera(C3dCamera*& out, C3dBaseSys* database) override;
    // The 64 family entries of the document block into the family settings (indexes 0-24).
    static void ApplyFamilies(const uint8_t* documentBlock, SFamSettings& families);
};

// ---- Record conversion ------------------------------------------------------------------------

// Placement, size, state flags and group fields of a record into its entity.
int32_t ApplyOldObjectData(C3dObject* entity, COldQuarnFile::CObjectFileData& record, COldQuarnFile& reader);
// The record's material with its textures, attached to owner when one is given and kept in the
// record in any case; 9 when a material or texture cannot be made.
int32_t ConvertOldMaterial(C3dObject* owner, COldQuarnFile::CObjectFileData& record, COldQuarnFile& reader);
// A 232-byte big-endian texture description into the texture, which is then prepared.
void ConvertOldTextureDescription(const uint8_t* description, C3dTexture& texture);

// The skies of the older scene file at path, each stored by the sky preset window as a new
// preset named name (the reader of CSkyFogPresets::OpenSkyFile): 0, or the file's open or
// header error. A sky that cannot be read ends it; the presets before it stay.
int32_t ReadOlderSkyPresets(const std::string& path, CSkyFogPresets& window, const std::string& name);

// Makes the program's older-document reader the one the document uses, and the sky preset
// window's reader of older scene files.
void InstallOldQuarnFileReader();
