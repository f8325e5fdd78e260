#pragma once
// The drop-down choice of the dialogs: an element showing the chosen item's text in its child
// "combotext", which opens a pop-up menu of items when clicked. Its child "comboimage" shows
// the pressed look. The items come from a 'menu' resource; the dialog may attach a number to
// any item identity, and a combo box may accept a custom text in place of an item.

#include "fulcrum/ui/UIControl.h"

#include <cstdint>
#include <map>
#include <string>

class CMenu;
class CResourceEnv;
class CTxElement;

class CUIComboBox : public CUIControl {
public:
    // The combo boxes whose long item names are shortened, and by how much.
    static constexpr const char* kShortenedNames[2] = {"tree shape combo", "shapecombo"};
    static constexpr size_t kLongestWhole = 17;
    static constexpr size_t kShortenedTo = 15;

    CUIComboBox() = default;
    // The menu is the combo's own: a copy would delete it twice.
    CUIComboBox(const CUIComboBox&) = delete;
    CUIComboBox& operator=(const CUIComboBox&) = delete;
    ~CUIComboBox() override;

    // Binds the combo's button procedure to the element named name among parent's children
    // (the root's when parent is null), takes its "combotext" child and makes an empty menu.
    virtual int32_t Create(CUIHostCanvas* canvas, CElement* parent, const char* name, TCallBack callback);
    // The items of a 'menu' resource; on failure the combo has no menu and the code is answered.
    int32_t SetMenuRes(CResourceEnv* env, int32_t identity);
    CMenu* Menu() const { return menu_; }
    CResourceEnv* MenuRes() const { return menuEnv_; }
    int32_t MenuID() const { return menuId_; }

    // Chooses item index (from 0): shows its name and checks it; nothing out of range.
    void SetIndex(int32_t index);
    int32_t Index() const { return index_; }
    int32_t Identity() const { return identity_; }
    // Chooses the first item of that identity; false when none has it.
    bool SetIdentity(int32_t identity);
    // No choice and an empty text.
    bool SetUnknown();
    void SetCustomAllowed(bool allowed) { customAllowed_ = allowed; }
    bool CustomAllowed() const { return customAllowed_; }
    // Shows a custom text in place of an item, only when custom texts are allowed.
    void SetText(const char* text);
    const char* GetText() const { return Text_(customText_); }
    void RemoveText() { customText_.clear(); }
    void SetUserData(int32_t key, int32_t value) { userData_[key] = value; }
    // 0 for a key never set.
    int32_t UserData(int32_t key) const;
    void ClearUserData() { userData_.clear(); }
    void SetName(const char* name) { SetText_(name_, name); }
    const char* GetName() const { return Text_(name_); }
    void RemoveName() { name_.clear(); }
    CElement* Element() const { return element_; }
    CTxElement* TextElement() const { return text_; }

    // A message naming the combo asks for a custom text (Alt with custom texts allowed) or
    // opens the menu; any other message answers 0.
    int32_t DispatchUIMessage(CUIMessage* message) override;

    // The name as the combo shows it.
    std::string ShownName(const char* item) const;

protected:
    // Tracks the menu at the pointer and takes the choice; 26.
    int32_t DoPopupMenu(CUIMessage* message);
    // The combo element's button procedure: the pressed look on "comboimage" while the pointer
    // is inside it, and a global message from the combo element when released there.
    static int32_t IxImButtonProc(CElement* element, CElement*& hit, const C2iVector& point, CPlatformData& event);
    // Shows a text in the text element, 5 pixels from the left and centred vertically.
    void SetComboTextEl(const char* text);

private:
    // The name of item index (from 0); empty when there is none.
    std::string ItemName_(int32_t index) const;

    CElement* element_ = nullptr;
    CTxElement* text_ = nullptr;
    std::string name_;
    std::string customText_;
    CMenu* menu_ = nullptr; // owned
    CResourceEnv* menuEnv_ = nullptr;
    int32_t menuId_ = 0;
    int32_t index_ = -1;
    int32_t identity_ = 0;
    bool customAllowed_ = false;
    std::map<int32_t, int32_t> userData_;
};
