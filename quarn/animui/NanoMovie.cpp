/*
 * Keeps the movie's frames as copies it owns and gives one out on request, either copied into the
 * display image or blitted straight to the device context. Both ways look it up through Frame,
 * whose null for an index outside the movie becomes the parameter error. The display image or the
 * device context has to be set first.
 */
#include "quarn/animui/NanoMovie.h"

#include <new>

#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/imaging/Image.h"
#include "fulcrum/ui/UIHostCanvas.h"

CNanoMovie::CNanoMovie() = default;

CNanoMovie::~CNanoMovie() = default;

int32_t CNanoMovie::Render(bool)
{
    return kNoErr;
}

CImage* CNanoMovie::Frame(int32_t frame) const
{
    return frame >= 0 && size_t(frame) < frames_.size() ? frames_[size_t(frame)].get() : nullptr;
}

int32_t CNanoMovie::AppendFrame(const CImage* image)
{
    if (!image)
        return kErrInvalidParameter;
    auto* source = const_cast<CImage*>(image);
    CImParms own;
    std::unique_ptr<CImage> copy(new (std::nothrow) CImage(
        CImCreation(CUIHostCanvas::SpoolEnv(), source->UnitsPerRow(), source->TotalRows()), own));
    if (!copy || !copy->IsValid() || !copy->CopyIVs(source))
        return kErrOutOfMemory;
    try {
        // A push_back that throws leaves the table as it was and copy still frees the image, so a
        // failed append changes nothing.
        frames_.push_back(std::move(copy));
    } catch (const std::bad_alloc&) {
        return kErrOutOfMemory;
    }
    return kNoErr;
}

int32_t CNanoMovie::LoadFrame(int32_t frame)
{
    if (!display_)
        return kErrUnexpectedStatus;
    CImage* source = Frame(frame);
    if (!source)
        return kErrInvalidParameter;
    return display_->CopyIVs(source) ? kNoErr : kErrOutOfMemory;
}

int32_t CNanoMovie::ShowFrame(int32_t frame)
{
    if (!dc_)
        return kErrUnexpectedStatus;
    CImage* source = Frame(frame);
    if (!source)
        return kErrInvalidParameter;
    const CiRect whole(0, 0, int32_t(source->TotalRows()), int32_t(source->UnitsPerRow()));
    source->Blit(dc_, whole, destination_);
    return kNoErr;
}

void CNanoMovie::Empty()
{
    frames_.clear();
}
