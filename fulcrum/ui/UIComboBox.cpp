#include "fulcrum/ui/UIComboBox.h"

#include "fulcrum/appl/Platform.h"
#include "fulcrum/appl/ReceiverData.h"
#include "fulcrum/core/HostServices.h"
#include "fulcrum/core/ResourceEnv.h"
#include "fulcrum/core/Timer.h"
#include "fulcrum/imaging/IxImage.h"
#include "fulcrum/ui/ElSystem.h"
#include "fulcrum/ui/ImElement.h"
#include "fulcrum/ui/Menu.h"
#include "fulcrum/ui/TxElement.h"
#include "fulcrum/ui/UIHostCanvas.h"
#include "fulcrum/ui/UIMessage.h"

#include <cstring>

namespace {

constexpr int32_t kComboHandled = 26;
constexpr int32_t kMenuFlags = 3;
constexpr float kTextMargin = 5.0f;
constexpr const char* kTextChild = "combotext";
constexpr const char* kImageChild = "comboimage";

CElement* ChildNamed(CElement* element, const char* name)
{
    CElSystem* children = element ? element->Descendency() : nullptr;
    CElement* found = nullptr;
    if (!children || children->FindByName(name, found) != 0)
        return nullptr;
    return found;
}

} // namespace

CUIComboBox::~CUIComboBox()
{
    delete menu_;
}

int32_t CUIComboBox::Create(CUIHostCanvas* canvas, CElement* parent, const char* name, TCallBack callback)
{
    element_ = FindBound_(canvas, parent, name, nullptr);
    if (element_)
        element_->SetButton(&IxImButtonProc);
    text_ = dynamic_cast<CTxElement*>(ChildNamed(element_, kTextChild));
    delete menu_;
    menu_ = nullptr;
    menuEnv_ = nullptr;
    menuId_ = 0;
    // The application's resources; without them (a program that opened none) its spool system.
    CSpoolSys* system = HostResources() ? static_cast<CSpoolSys*>(HostResources()) : HostScratchSpool();
    if (system) {
        auto* menu = new CMenu(CMenuCreation(system));
        if (menu->IsValid() && menu->PlatformSetup_() == 0) {
            menu->SetFlags(kMenuFlags);
            menu_ = menu;
        } else {
            delete menu;
        }
    }
    Bind_(canvas, parent, callback);
    SetName(name);
    return 0;
}

int32_t CUIComboBox::SetMenuRes(CResourceEnv* env, int32_t identity)
{
    delete menu_;
    menu_ = nullptr;
    CUIHostCanvas* canvas = ParentCanvas();
    const int32_t error = CMenu::GetResMenu(env, identity, menu_, canvas ? canvas->DestWindow() : 0);
    if (error == 0) {
        menuEnv_ = env;
        menuId_ = identity;
    }
    return error;
}

std::string CUIComboBox::ItemName_(int32_t index) const
{
    if (!menu_ || index < 0)
        return std::string();
    CHolder holder(menu_);
    if (!holder.IsHeld() || uint32_t(index) >= menu_->Used())
        return std::string();
    return menu_->GetEntry(uint32_t(index))->Name();
}

std::string CUIComboBox::ShownName(const char* item) const
{
    std::string shown = item ? item : "";
    bool shortens = false;
    for (const char* name : kShortenedNames)
        shortens = shortens || name_ == name;
    if (shortens && shown.size() > kLongestWhole)
        shown = shown.substr(0, kShortenedTo) + "...";
    return shown;
}

void CUIComboBox::SetIndex(int32_t index)
{
    if (!menu_ || index < 0 || uint32_t(index) >= menu_->Used())
        return;
    SetComboTextEl(ShownName(ItemName_(index).c_str()).c_str());
    index_ = index;
    menu_->CheckItem(uint32_t(index) + 1, true, &identity_, true);
}

bool CUIComboBox::SetIdentity(int32_t identity)
{
    const uint32_t number = menu_ ? menu_->Index(identity) : 0;
    if (number == 0)
        return false;
    SetIndex(int32_t(number) - 1);
    return true;
}

bool CUIComboBox::SetUnknown()
{
    identity_ = 0;
    index_ = -1;
    SetComboTextEl("");
    return true;
}

void CUIComboBox::SetText(const char* text)
{
    if (!customAllowed_)
        return;
    customText_.clear();
    if (!text)
        return;
    customText_ = text;
    identity_ = 0;
    index_ = -1;
    SetComboTextEl("");
    SetComboTextEl(customText_.c_str());
}

int32_t CUIComboBox::UserData(int32_t key) const
{
    const auto it = userData_.find(key);
    return it == userData_.end() ? 0 : it->second;
}

int32_t CUIComboBox::DispatchUIMessage(CUIMessage* message)
{
    if (!message || name_.empty() || !message->NameEqual(name_.c_str()))
        return 0;
    if (HostKeyHeld(EHostKey::kOption) && customAllowed_) {
        SendCallBackMsg(kComboCustomText, 0, 0, this);
        return 0;
    }
    return DoPopupMenu(message);
}

int32_t CUIComboBox::DoPopupMenu(CUIMessage*)
{
    CUIHostCanvas* canvas = ParentCanvas();
    if (!menu_ || !HostPresent())
        return kComboHandled;
    const int32_t before = index_;
    const C2iVector at = HostPointerLoc();
    intptr_t identity = 0;
    uint32_t item = 0;
    if (!menu_->TrackPopup(at, canvas ? canvas->DestWindow() : 0, &identity, &item, nullptr, false) || item == 0)
        return kComboHandled;
    SetComboTextEl(ShownName(ItemName_(int32_t(item) - 1).c_str()).c_str());
    index_ = int32_t(item) - 1;
    identity_ = int32_t(identity);
    if (index_ != before || menu_->HasFlag(CMenu::kIndependentChecks))
        SendCallBackMsg(kComboChosen, 0, 0, this);
    return kComboHandled;
}

int32_t CUIComboBox::IxImButtonProc(CElement* element, CElement*& hit, const C2iVector&, CPlatformData& event)
{
    if (!element)
        return 0;
    auto* image = dynamic_cast<CImElement*>(ChildNamed(element, kImageChild));
    // Without an image child the press has no look to show and is followed on the combo itself.
    CElement* tracked = image ? static_cast<CElement*>(image) : element;
    const int32_t current = image && image->IxImage() ? image->IxImage()->Index() : -1;
    auto look = [&](bool pressed) {
        if (image && image->IxImage())
            CUIHostCanvas::SetImage(image, uint32_t(pressed ? current + 1 : current), true);
    };
    look(true);
    hit = tracked;
    C2iVector last;
    const bool inside = CUIHostCanvas::TrackPress_(tracked, event.PointerLoc(), last, look);
    if (!inside)
        return 0;
    look(false);
    CUIMessage message(CUIMessage::kUIMsgNotify, element, last, C2iVector(0, 0), CUIMessage::kMsgGlobal);
    return element->Notification(message, element);
}

void CUIComboBox::SetComboTextEl(const char* text)
{
    if (!text_)
        return;
    if (text)
        text_->SetTxLocalString(text, 0, true, true, true, false, CIntlSupport::EEncoding(0));
    else
        text_->TxResetString(true, true, true);
    text_->SetTxLogicalOrigin(C2Vector(0.0f, 0.0f), true, true, false);
    CiRect bounds;
    if (text_->TxBounds(bounds) != 0)
        bounds = CiRect();
    const CiRect local = text_->LocalLocation();
    if (local.NotEmpty())
        bounds = CiRect::Intersection(bounds, local);
    const float height = float(text_->Location().Height());
    text_->SetTxLogicalOrigin(C2Vector(kTextMargin, (height - float(bounds.bottom)) / 2.0f), true, true, false);
    text_->Invalidated(true);
}
