#include "quarn/material/PictTexture.h"

#include "fulcrum/core/FcTypes.h"
#include "fulcrum/core/ResultCodes.h"
#include "quarn/material/3dTexture.h"
#include "quarn/material/PictureHolder.h"

CPictTexture::CImageList* gPictureList = nullptr;

CPictTexture::CImageList::CImageList() : CDynTable<SImageListEntry>(CDynParms(0, kGrowth)) {}

CPictTexture::CImageList::~CImageList() = default;

int32_t CPictTexture::CImageList::AppendAll(const CImageList& other)
{
    // Counted first: a list appended to itself doubles once.
    const uint32_t count = other.Used();
    for (uint32_t i = 0; i < count; ++i)
        if (!Grow(other.GetEntry(i), 1))
            return kErrOutOfMemory;
    return kNoErr;
}

void DestroyPictureList()
{
    delete gPictureList;
    gPictureList = nullptr;
}

CPictTexture::~CPictTexture() { SetPicture(nullptr); }

uint32_t CPictTexture::TypeCode() const { return FourCC("pctx"); }

void CPictTexture::SetDefaults()
{
    CBaseTexture::SetDefaults();
    mapping.mode = 2;
    scale = C3dVector(0, 0, 0);
}

void CPictTexture::SampleST(STextureSample& sample, const C3dVector&) { sample.valid = 0; }

void CPictTexture::SampleMT(STextureSample& sample, const C3dVector&, int32_t) { sample.valid = 0; }

CBaseTexture* CPictTexture::Clone() const
{
    auto* copy = NewOrNull_<CPictTexture>();
    if (!copy)
        return nullptr;
    CopyValuesTo(copy);
    copy->SetPicture(picture_);
    copy->movieStart = movieStart;
    return copy;
}

bool CPictTexture::IsEqual(const CBaseTexture* other) const
{
    if (other == this)
        return true;
    const auto* texture = dynamic_cast<const CPictTexture*>(other);
    return texture && CBaseTexture::IsEqual(other) && texture->picture_ == picture_;
}

void CPictTexture::SetPicture(CPictureHolder* picture)
{
    if (picture == picture_)
        return;
    if (picture)
        picture->AddUse();
    CPictureHolder* old = picture_;
    picture_ = picture;
    movieFiles.clear();
    CPictureHolder::DropUse(old);
}

namespace {

template <class T>
T* PictNewChecked()
{
    T* texture = NewOrNull_<T>();
    if (texture && !texture->IsValid()) {
        delete texture;
        return nullptr;
    }
    if (texture)
        texture->SetDefaults();
    return texture;
}

}  // namespace

C3dTexture* NewTexture() { return PictNewChecked<C3dTexture>(); }

CPictTexture* NewPictTexture() { return PictNewChecked<CPictTexture>(); }
