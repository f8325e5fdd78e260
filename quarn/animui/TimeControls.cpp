#include "quarn/animui/TimeControls.h"

#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/imaging/IxImage.h"
#include "fulcrum/ui/ImElement.h"
#include "fulcrum/ui/UIHostCanvas.h"
#include "quarn/scene/3dBase.h"

#include <cstdlib>

CImElement* CTimeControls::sHeldButton = nullptr;

CTimeControls::CTimeControls() : entries_(CDynParms(0, 32)) {}

CTimeControls::~CTimeControls() { (void)ClearEntries(); }

int32_t CTimeControls::UpdatePlayHilite(bool force)
{
    const bool playing = force || (playStateProc_ && playStateProc_(kQueryPlaying) == kStatusHandled);
    if (playingIndicator_)
        (void)playingIndicator_->SetImOpacity(playing ? 1.0f : 0.0f, true);
    return kNoErr;
}

int32_t CTimeControls::ResetPlayState()
{
    if (playButton_)
        (void)CUIHostCanvas::SetImage(playButton_, 0u, true);
    (void)UpdatePlayHilite(false);
    return playStateProc_ ? playStateProc_(kTellStopped) : kNoErr;
}

void CTimeControls::SetActiveArea(bool enable, const CiRect& area, intptr_t value, void* target)
{
    enabled_ = enable ? 1 : 0;
    if (!enable) {
        value_ = 0;
        return;
    }
    value_ = value;
    nanoPreview_.area = area;
    nanoPreview_.value = value;
    nanoPreview_.target = target;
}

int32_t CTimeControls::SetupElements(CElement* strip)
{
    if (!strip)
        return kErrInvalidParameter;
    strip_ = strip;
    CElement* found = nullptr;
    if (strip->FindByPathName("play", found) == kNoErr)
        if (auto* play = dynamic_cast<CImElement*>(found))
            playButton_ = play;
    found = nullptr;
    if (strip->FindByPathName("playing", found) == kNoErr)
        if (auto* playing = dynamic_cast<CImElement*>(found))
            playingIndicator_ = playing;
    return kNoErr;
}

int32_t CTimeControls::ClearEntries()
{
    if (entries_.Used())
        (void)entries_.RemoveAll();
    return kNoErr;
}

int32_t CTimeControls::AddEntry(C3dBase* entity, int32_t first, int32_t second, bool emptyFirst)
{
    if (emptyFirst)
        (void)ClearEntries();
    if (!entity || !entity->IsValid())
        return kNoErr;
    const SBaseEntry entry{entity, first, second};
    return entries_.Grow(&entry, 1) ? kNoErr : kErrOutOfMemory;
}

int32_t CTimeControls::ResetTimeScale()
{
    secondsPerPixel_ = kDefaultSecondsPerPixel;
    return kNoErr;
}

void ReleaseHeldButtonImage()
{
    CImElement* held = CTimeControls::sHeldButton;
    if (!held)
        return;
    (void)CUIHostCanvas::SetImage(held, 0u, true);
    if (CIxImage* list = held->IxImage())
        (void)list->SetIndex(0);
    CTimeControls::sHeldButton = nullptr;
}

int32_t AnimatePaletteTab(const CDynTable<CImElement*>& tabs, uint32_t index, bool show, bool redraw)
{
    constexpr int32_t kShownY = 27, kHiddenY = 47;
    CImElement* tab = index < tabs.Used() ? *tabs[index] : nullptr;
    if (!tab)
        return kErrNotFound;
    if (!show) {
        (void)tab->SetImLogicalOrigin(C2iVector(0, kHiddenY), false);
        return tab->SetImOpacity(0.1f, redraw);
    }
    const float start = tab->ImOpacity();
    if (start == 1.0f)
        return kNoErr;
    C2iVector origin = tab->ImLogicalOrigin();
    const int32_t steps = std::abs(origin.y - kShownY);
    const int32_t direction = origin.y < kShownY ? 1 : -1;
    const float increment = steps ? (1.0f - start) / float(steps) : 0.0f;
    float opacity = start;
    while (origin.y != kShownY) {
        origin.y += direction;
        opacity += increment;
        (void)tab->SetImOpacity(opacity, false);
        (void)tab->SetImLogicalOrigin(origin, redraw);
    }
    return tab->SetImOpacity(1.0f, redraw);
}
