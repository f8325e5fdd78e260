#pragma once
// A memory dot: a small button that remembers something, off, on or selected. Its child
// ("memory dot base" unless told otherwise) shows the state through the first two entries of
// its image list and is hidden while the dot is off. A click selects the dot; a click with Alt
// switches it off when that is allowed; both report to the dialog.

#include "fulcrum/ui/UIControl.h"

#include <cstdint>
#include <string>

class CImElement;

class CUIMemoryDot : public CUIControl {
public:
    enum EState : int32_t { kOff = 0, kOn = 1, kSelected = 2 };
    static constexpr const char* kDefaultBaseName = "memory dot base";

    CUIMemoryDot();
    CUIMemoryDot(const CUIMemoryDot& other);
    CUIMemoryDot& operator=(const CUIMemoryDot& other) = default;
    ~CUIMemoryDot() override;

    // Binds the dot's button procedure to the element named name among parent's children (the
    // root's when parent is null) and leaves the dot off.
    virtual int32_t Create(CUIHostCanvas* canvas, CElement* parent, const char* name, TCallBack callback);

    // Hides the base child.
    void SetOffState();
    // Shows entry 0 of the base child's image list.
    void SetOnState();
    // Shows entry 1.
    void SetSelectedState();
    EState GetState() const { return state_; }
    void SetOffEnable(bool on) { offEnabled_ = on; }
    bool OffEnable() const { return offEnabled_; }
    CImElement* Element() const { return element_; }

    // Answers 0 without looking at the message.
    int32_t DispatchUIMessage(CUIMessage* message) override;
    // Redraws the dot's element.
    void Invalidate() override;

    void SetName(const char* name) { SetText_(name_, name); }
    const char* GetName() const { return Text_(name_); }
    void RemoveName() { name_.clear(); }
    void SetIxImName(const char* name) { SetText_(baseName_, name); }
    const char* GetIxImName() const { return Text_(baseName_); }
    void RemoveIxImName() { baseName_.clear(); }

protected:
    virtual void OnMemDotSelected();
    // Only when off is enabled.
    virtual void OnMemDotUnselected();
    // The element's button procedure: the control is in the element's user data word 3, and is
    // believed only while it lives and is bound to that element.
    static int32_t MemDotButton(CElement* element, CElement*& hit, const C2iVector& point, CPlatformData& event);

private:
    CImElement* Base_() const;
    void ShowEntry_(uint32_t entry);

    CImElement* element_ = nullptr;
    std::string name_;
    std::string baseName_;
    bool offEnabled_ = true;
    EState state_ = kOff;
};
