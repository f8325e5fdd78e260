#pragma once
// CPictTexture: the texture that shows a document picture, shared with every other texture
// showing it through the picture's use count; and the picture list: each picture of the
// document once, with its name and the navigator through which every texture showing it reads
// its pixels. The program keeps one such list for the document; opening or merging a scene
// builds it anew; the sky keeps a second list of the same kind. A movie texture shows the frame
// of its video stream at the animation time; where no decoder exists its stream never opens and
// the texture keeps its still picture.
//
// Picture texture record block, after the 500 bytes of the texture base (the writer's order):
//   0  int32  version, 2
//   4  int32  picture resource id
//   8  int32  movie word: non-zero when the texture plays a movie
//  12  124 zero bytes

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "fulcrum/core/DynTable.h"
#include "fulcrum/core/ResRef.h"
#include "fulcrum/core/StringList.h"
#include "fulcrum/imaging/VideoStream.h"
#include "quarn/material/BaseTexture.h"

class CPictureHolder;

class C3dCImage;
class CImNavigator;
class CResourceEnv;
class CSpoolSys;

// One picture of a list. Entries are moved and copied as plain bytes.
struct SImageListEntry {
    static constexpr uint32_t kNameSize = 256;
    char name[kNameSize];   // terminated; the file the picture came from
    CImNavigator* navigator; // owned by the entry, over the picture's active area
    C3dCImage* picture;     // the entry counts as one of its users
};

class CPictTexture : public CBaseTexture {
public:
    static constexpr uint32_t kPictureBlockSize = 136;
    static constexpr int32_t kPictureBlockVersion = 2;

    CPictTexture() = default;
    ~CPictTexture() override;

    uint32_t TypeCode() const override;
    const char* ResourceTypeName() const override { return "CPictTexture"; }
    uint32_t PersistentSize() const override { return CBaseTexture::PersistentSize() + kPictureBlockSize; }
    // The base defaults, then mapping mode 2 and scale 0.
    void SetDefaults() override;
    // The base record, then the picture block; 21 when the space is too small.
    int32_t WriteRecord(uint8_t* data, uint32_t size, uint32_t& offset) const override;
    // The base record, then the picture block (swapped with the record): the picture id and,
    // from version 2, the movie word; 8 when the block is cut short.
    int32_t ReadRecord(const uint8_t* data, uint32_t size, uint32_t& offset) override;
    // Names an unnamed picture after the texture and takes its id; with a movie, writes the
    // movie file list first (its id becomes the record's movie word); then the texture's own
    // entries. The picture's pixels are not written here.
    int32_t AddResEntries(C3dEntityStore& store) override;
    // The record, then the picture of the document's list whose id the record names; with a
    // movie word, the movie file list of that id, whose first file is opened as the movie (where
    // it cannot be opened the list is kept and the still picture shows).
    int32_t Load(C3dEntityStore& store, int32_t id) override;
    // The channels, then for a movie the frame at max(0, time - movie start) into the picture.
    int32_t EvaluateAtTime(const double* t, uint8_t* changed, int32_t channel) override;
    // The picture's colour and alpha at the sample's (u, v), interpolated between the four
    // surrounding pixels (the upper-left one alone with kNearestPixel); the alpha's slope when
    // a gradient is wanted. Invalid without a picture or its navigator, or outside [0, 1]
    // when the sample does not repeat.
    void SampleST(STextureSample& sample, const C3dVector& auxiliary) override;
    // The same; the navigator is looked up under the render block lock.
    void SampleMT(STextureSample& sample, const C3dVector& auxiliary, int32_t thread) override;
    // A new picture texture with the values, the same picture (counted) and movie start.
    CBaseTexture* Clone() const override;
    // The base equality and the same picture.
    bool IsEqual(const CBaseTexture* other) const override;

    // Shows picture (null: none). The same picture changes nothing; otherwise the old one loses
    // a use (and is deleted with its last) and the new one gains one. The movie list is cleared,
    // the stream closed and the navigator dropped. A registered name never opens a movie here:
    // only OpenMovie does.
    void SetPicture(CPictureHolder* picture);
    CPictureHolder* Picture() const { return picture_; }

    // Opens the movie file as the stream; on success the texture shows a new picture of the
    // frame size holding the first frame, registered in the picture list under the stream's path. The stream's error
    // otherwise (nothing changes); 9 when the picture cannot be made or listed.
    [[nodiscard]] int32_t OpenMovie(const std::string& path, CSpoolSys* system);
    bool PlaysMovie() const { return !movieFiles.empty(); }

    int32_t pictureId = 0;
    int32_t movieWord = 0;            // the movie file list's id (non-zero: a movie)
    double movieStart = 0.0;          // seconds
    CStringList movieFiles;

    class CImageList : public CDynTable<SImageListEntry> {
    public:
        static constexpr uint32_t kGrowth = 32;
        CImageList();
        // Frees the table only: the entries' navigators and pictures are released beforehand.
        ~CImageList() override;

        // Appends a copy of every entry of other, in order; 9 when an append fails (the entries
        // appended before it stay).
        [[nodiscard]] int32_t AppendAll(const CImageList& other);
        using CDynTable<SImageListEntry>::Remove;
        // Appends {picture, name}; the entry counts one use of the picture. 9 when it cannot.
        [[nodiscard]] int32_t Add(C3dCImage* picture, const char* name);
        // Removes the entry holding picture: its navigator is deleted and its use given up (the
        // picture goes with its last use). 6 when no entry holds it.
        [[nodiscard]] int32_t Remove(const CPictureHolder* picture);
        // The first entry holding picture, or null.
        SImageListEntry* Find(const CPictureHolder* picture) const;
    };

private:
    // Samples with the navigator in hand (null: invalid).
    void SampleWith_(STextureSample& sample, CImNavigator* navigator) const;
    // The navigator when the list has not dropped navigators since it was looked up.
    CImNavigator* CachedNavigator_() const;
    void CacheNavigator_(CImNavigator* navigator);

    CPictureHolder* picture_ = nullptr;
    std::atomic<CImNavigator*> navigator_{nullptr}; // borrowed from the picture list's entry
    std::atomic<uint32_t> navigatorGeneration_{0};
    CVideoStream stream_;
};

// The document's picture list and the sky's; null when none is made.
extern CPictTexture::CImageList* gPictureList;
extern CPictTexture::CImageList* gSkyPictureList;
// Changes whenever the lists delete navigators: textures then look theirs up again.
extern std::atomic<uint32_t> gPictureNavigatorGeneration;

// Makes the list; 0, or 9 with the global cleared when it cannot be made or is not valid.
[[nodiscard]] int32_t CreatePictureList();
[[nodiscard]] int32_t CreateSkyPictureList();
// Deletes the document's picture list (its table only) and clears the global.
void DestroyPictureList();

// The navigator of the first entry of the document's list holding picture: made on first use
// over the picture's active area (read-only) and kept in the entry. Null when no entry holds
// the picture or the navigator cannot be made.
CImNavigator* FindPictureNavigator(const CPictureHolder* picture);
// Gives every picture of the table its own identity back (pictures read from files carry the
// identity they were stored under until then).
void RelinkPictureList(CPictTexture::CImageList* table);
// Reads the picture stored under the reference (its type, cut to 15 characters, and identity)
// in the resource environment into a new picture of the scratch spool system and appends it to
// the table unnamed: the list holds its only use and it keeps the stored identity. 9 when it
// cannot be read or appended; the table is unchanged then.
[[nodiscard]] int32_t LoadPictureResource(const CResRef& reference, CPictTexture::CImageList* table,
                                          CResourceEnv* source, CSpoolSys* scratch);
// Reads the pictures of picture textures from one resource environment (a texture preset file,
// a scene): each texture gets a private copy of its stored picture in the scratch spool system,
// and the first copy of each stored identity is shared through the document's picture list.
// The program-wide name that pictures without a name receive (the document window sets it from
// its texts); a null text sets the empty name. Cut to 63 characters.
void SetUnnamedPictureName(const char* text);
const char* UnnamedPictureName();

class CTexturePictureReader {
public:
    // unnamedPictureName: the name pictures and textures without one receive; null takes the
    // program-wide name.
    CTexturePictureReader(CResourceEnv* source, CSpoolSys* scratch, const char* unnamedPictureName);

    // Names the texture textureName, then gives it the picture stored under storedIdentity (its
    // use count 1). The first reading of an identity also adds the picture to the document's
    // list, unnamed (count 2, the list relinked); a later one leaves the texture its own copy.
    // A picture that cannot be read: the texture shows an empty picture and the answer is the
    // read's code (9 out of memory); 9 also when the list cannot take the picture (the texture
    // keeps it).
    [[nodiscard]] int32_t ReadTexturePicture(CPictTexture* texture, int32_t storedIdentity, const char* textureName);

private:
    CResourceEnv* source_;
    CSpoolSys* scratch_;
    std::string unnamedPictureName_;
    std::vector<int32_t> identitiesRead_;
};

// The picture of the first entry of table (in order) whose picture has resource id id; false,
// out untouched, when none has (or there is no table).
bool FindImageById(const CPictTexture::CImageList* table, int32_t id, C3dCImage*& out);
// Reads the stored picture of resource id id from the store into table (the scene reader's
// picture loader); 0 when the picture was added. A picture texture whose picture is not in the
// document's list yet asks it, then looks the id up again. Null: such a texture stays empty.
using CPictureResourceLoader = int32_t (*)(C3dEntityStore& store, int32_t id, CPictTexture::CImageList* table);
extern CPictureResourceLoader gLoadPictureResource;
// Writes the picture's pixels into env as a "C3dCImage" resource of that identity and name;
// the picture stays in its own spool system. A resource of that identity already there counts
// as written. 9 without a picture, its pixels or env; else the environment's error.
[[nodiscard]] int32_t WritePictureResource(C3dCImage* picture, CResourceEnv* env, int32_t identity, const char* name);
// Writes the picture into the store's resource environment, beside the records that name it
// by its id (once however many name it). Where the file's entries of every type share one id
// space and another entry holds the picture's id, the picture takes a fresh one, which the
// records written after find in it. 0 for no picture or a store without an environment (the
// records alone are kept); else WritePictureResource's code, or 7 when no id is free.
[[nodiscard]] int32_t StorePictureEntry(C3dEntityStore& store, C3dCImage* picture);
// The name under which the document's list holds picture; "" when it does not.
const char* PictureName(const CPictureHolder* picture);
// Gives the entry holding picture a new name (null or "" clears it); 6 when no entry holds it.
[[nodiscard]] int32_t RegisterPictureName(const CPictureHolder* picture, const char* name);
// A new picture of width x height in the document's list, unnamed; the list holds its only use.
// 9 when it cannot be made, 6 without a list.
[[nodiscard]] int32_t NewPictureInList(CSpoolSys* system, uint32_t width, uint32_t height, C3dCImage*& out);

// The "Video files" entry: version 1, order mark 1, count, size (header included), 64 zero
// bytes, then the names each ending in a zero byte from offset 80.
constexpr uint32_t kVideoFileListHeader = 80;
// Stores names as a "Video files" entry under ref (a taken id renewed, ref then naming it).
[[nodiscard]] int32_t WriteVideoFileList(const std::vector<std::string>& names, C3dEntityStore& store, CResRef& ref);
// Reads such an entry (swapped when its mark is not 1): 2 when the version is not 1, the size
// field differs from the entry's size or the names do not fit it.
[[nodiscard]] int32_t ReadVideoFileList(const uint8_t* data, uint32_t size, std::vector<std::string>& names);

// Factories: construct, check and set the defaults; null when any step fails.
class C3dTexture;
C3dTexture* NewTexture();
CPictTexture* NewPictTexture();
// A new texture of the stored type ('vltx' procedural, 'pctx' picture) loaded from the store
// under id, holding no reference: 6 for another type or a negative id, 9 when it cannot be
// made, else the texture's load error (the texture then deleted).
[[nodiscard]] int32_t LoadTextureByType(C3dEntityStore& store, uint32_t type, int32_t id, CBaseTexture*& out);

// Deletes the sky's picture list and clears its reference.
void DeleteSecondPictureList();
