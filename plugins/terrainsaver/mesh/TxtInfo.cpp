/*
 * Keeps a texture's picture and settings together and tells an observer when the picture is set,
 * the observer is replaced or the description is destroyed. Source sizes are recorded before
 * padding, so the factors relate the original picture to the stored one.
 */
#include "plugins/terrainsaver/mesh/TxtInfo.h"

namespace yqk {

TxtInfo::TxtInfo(const char* name)
{
    name_.Assign(name, true);
}

TxtInfo::~TxtInfo()
{
    Notify_();
}

void TxtInfo::SetPicture(Picture* p, bool own)
{
    sourceWidth_ = p ? p->Width() : 0;
    sourceHeight_ = p ? p->Height() : 0;
    Picture* stored = p;
    bool ownsStored = own;
    if (p && (powerOfTwo || square)) {
        if (Picture* padded = p->PadToPowersOfTwo(square)) {
            // The padded copy replaces p, so an owned p is freed here; the copy is owned whatever
            // the caller passed.
            if (own)
                delete p;
            stored = padded;
            ownsStored = true;
        }
    }
    picture_.Reset(stored, ownsStored);
    xfac = stored && stored->Width() ? float(sourceWidth_) / float(stored->Width()) : 1.0f;
    yfac = stored && stored->Height() ? float(sourceHeight_) / float(stored->Height()) : 1.0f;
    Notify_();
}

void TxtInfo::SetObserver(TxtObserver* observer)
{
    // The outgoing observer is told before it is replaced; the new one is not notified here.
    Notify_();
    observer_ = observer;
}

TxtInfo* TxtInfo::Clone(int flags)
{
    TxtInfo* clone = new TxtInfo(name_.data ? name_.Text() : nullptr);
    if (!(flags & kCloneWithoutPicture) && picture_.ptr)
        clone->picture_.Reset(new Picture(*picture_.ptr), true);
    if (!(flags & kCloneQuietly))
        Notify_();
    clone->sourceWidth_ = sourceWidth_;
    clone->sourceHeight_ = sourceHeight_;
    clone->powerOfTwo = powerOfTwo;
    clone->square = square;
    clone->mipmap = mipmap;
    clone->minfilt = minfilt;
    clone->magfilt = magfilt;
    clone->applymode = applymode;
    clone->wraps = wraps;
    clone->wrapt = wrapt;
    clone->quality = quality;
    clone->xfac = xfac;
    clone->yfac = yfac;
    // The observer registers the clone.
    clone->observer_ = observer_;
    // Comes last so that the observer sees the copied settings. index, slotTable and writeId are
    // not copied and keep their initial values.
    clone->Notify_();
    return clone;
}

Picture* TxtInfo::SourcePicture() const
{
    if (!picture_.ptr)
        return nullptr;
    return picture_->CopyRegion(sourceWidth_, sourceHeight_);
}

}  // namespace yqk
