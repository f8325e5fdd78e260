#include "quarn/shell/palettes/CreatePalette.h"

#include <cstring>

#include "fulcrum/appl/Appl.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/Timer.h"
#include "fulcrum/imaging/IxImage.h"
#include "fulcrum/ui/ElSystem.h"
#include "fulcrum/ui/HoElement.h"
#include "fulcrum/ui/ImElement.h"
#include "fulcrum/ui/UIMessage.h"

CCreatePalette* CCreatePalette::sPalette_ = nullptr;

namespace {

// The alpha from which a button's picture counts as part of the button.
constexpr uint8_t kCreateOpaque = 250;
// Ticks the pressed picture shows at least.
constexpr uint32_t kCreatePressTicks = 2;

// The tab label of this palette takes no clicks.
constexpr const char* kCreateTabLabel = "create text";

void CreatePaletteBindAll(CElement* parent)
{
    CElSystem* children = parent ? parent->Descendency() : nullptr;
    if (!children)
        return;
    for (uint32_t i = children->Used(); i-- > 0;) {
        CElement* child = nullptr;
        if (children->Element(i, child) != kNoErr || !child)
            continue;
        if (!child->Name() || std::strcmp(child->Name(), kCreateTabLabel) != 0) {
            child->SetButton(&CCreatePalette::CreateButton);
            (void)child->SetWanted(CElement::kWantsButton, true);
        }
        CreatePaletteBindAll(child);
    }
}

} // namespace

CCreatePalette::CCreatePalette(CUICmFunction* function, CResourceEnv* env)
    : CUIHostCanvas(function, env, EStyle(0x80000000u))
{
    sPalette_ = this;
}

CCreatePalette::~CCreatePalette()
{
    if (sPalette_ == this)
        sPalette_ = nullptr;
}

int32_t CCreatePalette::SetupDialog(CResourceEnv* env)
{
    if (!env)
        return kErrFailedCreation;
    if (const int32_t code = SetupFromRes(*env, kLayoutName))
        return code;
    CHoElement* root = HoElement();
    if (!root)
        return kErrFailedCreation;
    (void)root->SetWanted(CElement::kWantsButton, true);
    CreatePaletteBindAll(root);
    return kNoErr;
}

int32_t CCreatePalette::CreateButton(CElement* element, CElement*& hit, const C2iVector& point, CPlatformData&)
{
    auto* image = dynamic_cast<CImElement*>(element);
    if (!image || !image->TestOpacity(point, kCreateOpaque))
        return kNoErr;
    const uint32_t pictures = image->IxImage() ? image->IxImage()->Entries() : 0;
    if (pictures > 0)
        (void)SetImage(image, pictures >= 3 ? 2u : 1u, true);
    CTimer timer;
    timer.DelayTicks(kCreatePressTicks);
    // The press counts wherever the pointer goes.
    if (CAppl* appl = CAppl::appl_) {
        C2iVector at;
        while (appl->TrackMouseDown(at)) {
        }
    }
    if (pictures > 0)
        (void)SetImage(image, 0u, true);
    hit = element;
    CUIMessage message(CUIMessage::kUIMsgNotify, element, CUIMessage::kMsgGlobal);
    return element->Notification(message, element);
}
