#pragma once
// Controls: small objects a dialog keeps beside its element tree to give a group of elements
// the behaviour of a button, a radio button, a page or a group. A control is bound to its
// elements by name when the dialog is set up, takes the user-interface messages the dialog is
// given and reports to the dialog through a callback with a small control message. Controls
// never own elements; their name texts are private copies, so copying a control copies its
// texts and each copy releases only its own.
//
// Index
//   CUIControl      the base: identity, attributes, parents and the callback
//   CDlgPage        a page of a dialog: its container element and its own set-up
//   CPushButton     a button that reports when pressed
//   CRadioButton    a checkable button shown through its image element's opacity
//   CUIGroup        controls offered a message in turn
//   CUIRadioGroup   radio buttons of which at most one is checked

#include "fulcrum/ui/Element.h"

#include <cstdint>
#include <string>
#include <vector>

class CElSystem;
class CImElement;
class CUIHostCanvas;
class CUIMessage;

class CUIControl {
public:
    // What a control reports to its dialog; built for the length of the callback.
    struct _CtrlMessage {
        CUIControl* control;
        uint32_t data2;
        uint32_t data1;
        uint32_t code;
    };
    using TCallBack = int32_t (*)(_CtrlMessage* message);

    enum EAttributes : uint32_t {
        kAttrEnabled = 0x1,    // a scroll bar that scrolls
        kAttrChecked = 0x2001, // a checked radio button (set and cleared as one mask)
    };
    // The codes of the control messages.
    enum ENotification : uint32_t {
        kValueChanged = 0x1001,
        kPushButtonPressed = 0x1002,
        kApplication = 0x1003,
        kRadioToggled = 0x1004,
        kMemoryDotChanged = 0x1005,
        kScrollChanged = 0x1006,
        kComboChosen = 0x1007,
        kComboCustomText = 0x1008,
        kColourButton = 0x1009,
    };
    // The answer of a dispatch that did not take the message.
    static constexpr int32_t kNotTaken = 1;

    CUIControl() = default;
    CUIControl(const CUIControl&) = default;
    CUIControl& operator=(const CUIControl&) = default;
    virtual ~CUIControl() = default;

    virtual void SetControlID(const uint32_t& id) { id_ = id; }
    virtual const uint32_t& ControlID() const { return id_; }
    virtual void SetAttr(uint32_t bits) { attributes_ |= bits; }
    virtual void RemoveAttr(uint32_t bits) { attributes_ &= ~bits; }
    // True when every bit of the mask is set.
    virtual bool IsAttrSet(uint32_t mask) const { return (attributes_ & mask) == mask; }
    virtual void SetParentCanvas(CUIHostCanvas* canvas) { canvas_ = canvas; }
    virtual CUIHostCanvas* ParentCanvas() const { return canvas_; }
    // The element under which the control's elements were found; null for the root.
    virtual void SetParentElement(CElement* element) { parentElement_ = element; }
    virtual CElement* ParentElement() const { return parentElement_; }
    virtual void SetCallBackFct(TCallBack callback) { callback_ = callback; }
    virtual TCallBack CallBackFct() const { return callback_; }
    // Calls the callback, when one is set, with {control, data2, data1, code}; its answer is
    // not used. A null control reports this one.
    virtual void SendCallBackMsg(uint32_t code, uint32_t data1 = 0, uint32_t data2 = 0, CUIControl* control = nullptr);
    // 0 when the control took the message; kNotTaken here.
    virtual int32_t DispatchUIMessage(CUIMessage* message);
    virtual void Invalidate() {}
    void SetParentControl(CUIControl* control) { parentControl_ = control; }
    CUIControl* ParentControl() const { return parentControl_; }

protected:
    // Stores the parents, name-independent part of every Create.
    void Bind_(CUIHostCanvas* canvas, CElement* parent, TCallBack callback);
    // The element named name among parent's children, or the dialog's root's when parent is
    // null, given the procedures; null when there is none.
    static CElement* FindBound_(CUIHostCanvas* canvas, CElement* parent, const char* name,
                                CElement::TButtonProc button);
    // A private copy of text; a null or empty text leaves none.
    static void SetText_(std::string& field, const char* text) { field = text ? text : ""; }
    // The text, or null when there is none.
    static const char* Text_(const std::string& field) { return field.empty() ? nullptr : field.c_str(); }

private:
    uint32_t id_ = 0;
    uint32_t attributes_ = 0;
    CUIHostCanvas* canvas_ = nullptr;
    CElement* parentElement_ = nullptr;
    TCallBack callback_ = nullptr;
    CUIControl* parentControl_ = nullptr;
};

class CDlgPage : public CUIControl {
public:
    // The container is the first element of elements named name (or none); then SetupDlg runs.
    // Answers 0 whatever SetupDlg answers.
    virtual int32_t Create(CUIHostCanvas* canvas, CElSystem* elements, const char* name);
    CElement* Container() const { return container_; }
    // The container's Show and Hide, without redraw; nothing without a container.
    void Show();
    void Hide();

protected:
    // Pages of the program fill their elements here.
    virtual int32_t SetupDlg() { return 0; }

private:
    CElement* container_ = nullptr;
};

class CPushButton : public CUIControl {
public:
    // Binds the pressed-look image button to the child of parent named name (parent must be
    // given); 0 also when there is no such child.
    virtual int32_t Create(CUIHostCanvas* canvas, CElement* parent, const char* name, TCallBack callback);
    // A message naming the button exactly reports kPushButtonPressed and is taken.
    int32_t DispatchUIMessage(CUIMessage* message) override;
    void SetName(const char* name) { SetText_(name_, name); }
    const char* GetName() const { return Text_(name_); }
    void RemoveName() { name_.clear(); }

private:
    std::string name_;
};

class CRadioButton : public CUIControl {
public:
    // Binds the notifying button to the element named name among parent's children (the
    // root's when parent is null) and keeps that element.
    virtual int32_t Create(CUIHostCanvas* canvas, CElement* parent, const char* name, TCallBack callback);
    // A message naming the button toggles its check, shows it and reports kRadioToggled.
    int32_t DispatchUIMessage(CUIMessage* message) override;
    // Shows the check (opacity 1.0, else 0.0) and redraws the element.
    void Invalidate() override;
    bool IsChecked() const { return IsAttrSet(kAttrChecked); }
    CImElement* Element() const { return element_; }
    void SetName(const char* name) { SetText_(name_, name); }
    const char* GetName() const { return Text_(name_); }
    void RemoveName() { name_.clear(); }

private:
    CImElement* element_ = nullptr;
    std::string name_;
};

class CUIGroup : public CUIControl {
public:
    void AddControl(CUIControl* control) { members_.push_back(control); }
    // Removes every occurrence.
    void RemoveControl(CUIControl* control);
    // The first member of that identity; false and null when none has it.
    bool GetControl(const uint32_t& id, CUIControl** out) const;
    uint32_t Count() const { return uint32_t(members_.size()); }
    CUIControl* Member(uint32_t index) const { return index < members_.size() ? members_[index] : nullptr; }
    // kNotTaken for an empty group; otherwise the members in order until one answers 26, and
    // the last member's answer.
    int32_t DispatchUIMessage(CUIMessage* message) override;
    void Invalidate() override;

private:
    std::vector<CUIControl*> members_; // not owned
};

class CUIRadioGroup : public CUIGroup {
public:
    // A message naming a member checks it and unchecks the others; naming the checked member
    // changes nothing. kNotTaken when no member bears the name.
    int32_t DispatchUIMessage(CUIMessage* message) override;
    // Clears every check without redrawing.
    virtual void UncheckAll();
};
