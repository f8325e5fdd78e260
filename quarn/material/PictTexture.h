#pragma once
// CPictTexture: the texture that shows a document picture, shared with every other texture
// showing it through the picture's use count; and the picture list: each picture of the
// document once, with its name and the navigator through which every texture showing it reads
// its pixels. The program keeps one such list for the document; opening or merging a scene
// builds it anew. Movies cannot be decoded here: a picture texture always shows a still picture.

#include <cstdint>
#include <string>
#include <vector>

#include "fulcrum/core/DynTable.h"
#include "quarn/material/BaseTexture.h"

class CPictureHolder;

class C3dCImage;
class CImNavigator;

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

    ~CPictTexture() override;

    uint32_t TypeCode() const override;
    const char* ResourceTypeName() const override { return "CPictTexture"; }
    uint32_t PersistentSize() const override { return CBaseTexture::PersistentSize() + kPictureBlockSize; }
    // The base defaults, then mapping mode 2 and scale 0.
    void SetDefaults() override;
    // The picture's pixels are not held here: a sample gets no answer.
    void SampleST(STextureSample& sample, const C3dVector& auxiliary) override;
    void SampleMT(STextureSample& sample, const C3dVector& auxiliary, int32_t thread) override;
    // A new picture texture with the values, the same picture (counted) and movie start.
    CBaseTexture* Clone() const override;
    // The base equality and the same picture.
    bool IsEqual(const CBaseTexture* other) const override;

    // Shows picture (null: none). The same picture changes nothing; otherwise the old one loses
    // a use (and is deleted with its last) and the new one gains one. The movie list is cleared.
    void SetPicture(CPictureHolder* picture);
    CPictureHolder* Picture() const { return picture_; }

    int32_t pictureId = 0;
    double movieStart = 0.0;          // seconds
    std::vector<std::string> movieFiles;

    class CImageList : public CDynTable<SImageListEntry> {
    public:
        static constexpr uint32_t kGrowth = 32;
        CImageList();
        // Frees the table only: the entries' navigators and pictures are released beforehand.
        ~CImageList() override;

        // Appends a copy of every entry of other, in order; 9 when an append fails (the entries
        // appended before it stay).
        [[nodiscard]] int32_t AppendAll(const CImageList& other);
    };

private:
    CPictureHolder* picture_ = nullptr;
};

// The document's picture list; null when none is made.
extern CPictTexture::CImageList* gPictureList;

// Deletes the document's picture list (its table only) and clears the global.
void DestroyPictureList();

// Factories: construct, check and set the defaults; null when any step fails.
class C3dTexture;
C3dTexture* NewTexture();
CPictTexture* NewPictTexture();
