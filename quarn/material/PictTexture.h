#pragma once
// The picture list of picture textures: each picture of the document once, with its name and
// the navigator through which every texture showing it reads its pixels. The program keeps one
// such list for the document; opening or merging a scene builds it anew.

#include <cstdint>

#include "fulcrum/core/DynTable.h"

class C3dCImage;
class CImNavigator;

// One picture of a list. Entries are moved and copied as plain bytes.
struct SImageListEntry {
    static constexpr uint32_t kNameSize = 256;
    char name[kNameSize];   // terminated; the file the picture came from
    CImNavigator* navigator; // owned by the entry, over the picture's active area
    C3dCImage* picture;     // the entry counts as one of its users
};

class CPictTexture {
public:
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
};

// The document's picture list; null when none is made.
extern CPictTexture::CImageList* gPictureList;

// Deletes the document's picture list (its table only) and clears the global.
void DestroyPictureList();
