#pragma once
// User-interface messages: what happened (the kind), to or from which named element (name,
// class and group texts), with four numbers and two points. Windows send them to each other
// through their command function (UICmFunction.h).
//
// A message does not own its texts: it refers to texts that live elsewhere (an element's name,
// a literal), and a copy refers to the same texts.

#include "fulcrum/core/CmFunction.h"
#include "fulcrum/core/Vector.h"

#include <cstdint>

class CExObject;

class CUIMessage : public CCFEntryParms {
public:
    // Kinds 1 to 4 come from the framework; 5 and up are the application's own.
    enum EUIMsgType : int32_t {
        kUIMsgNotify = 1,     // an element was activated or a named event happened
        kUIMsgTrackBegin = 2, // a tracking drag starts: XY0 the pointer on the desktop, XY1 the local point
        kUIMsgTrack = 3,      // one step of the drag: XY1 the movement since the last step
        kUIMsgTrackEnd = 4,   // the drag ended: as for the start
    };
    enum EMsgFlag : uint32_t {
        kMsgLocal = 0,  // to the producing window only
        kMsgGlobal = 1, // to every window of the command function
    };

    // A null text becomes the empty text.
    CUIMessage(EUIMsgType kind, const char* name, const char* cls, const char* group, EMsgFlag flags);
    // The texts are the sender's name, class and group.
    CUIMessage(EUIMsgType kind, const CExObject* sender, EMsgFlag flags);
    CUIMessage(EUIMsgType kind, const CExObject* sender, const C2iVector& xy0, const C2iVector& xy1, EMsgFlag flags);
    CUIMessage(const CUIMessage& other) = default;
    CUIMessage& operator=(const CUIMessage& other) = default;
    ~CUIMessage() override = default;

    int32_t MsgType() const { return kind_; }
    void SetMsgType(uint32_t kind) { kind_ = int32_t(kind); }
    int32_t Flags() const { return int32_t(flags_); }
    void SetAllFlags(uint32_t flags) { flags_ = flags; }
    void SetFlag(EMsgFlag flag) { flags_ |= flag; }
    // True when the common bits, read as a signed number, are above 0: never for bit 31.
    bool HasFlag(EMsgFlag flag) const { return int32_t(flags_ & flag) > 0; }

    const char* IDName() const { return name_; }
    const char* IDClass() const { return class_; }
    const char* IDGroup() const { return group_; }
    // The setters keep the reference, not a copy; null becomes the empty text.
    void SetIDName(const char* text) { name_ = Text_(text); }
    void SetIDClass(const char* text) { class_ = Text_(text); }
    void SetIDGroup(const char* text) { group_ = Text_(text); }
    // Exact comparisons, byte by byte.
    bool NameEqual(const char* text) const;
    bool ClassEqual(const char* text) const;
    bool GroupEqual(const char* text) const;

    int32_t Par2() const { return par_[0]; }
    int32_t Par3() const { return par_[1]; }
    int32_t Par4() const { return par_[2]; }
    int32_t Par5() const { return par_[3]; }
    void SetPar2(int32_t v) { par_[0] = v; }
    void SetPar3(int32_t v) { par_[1] = v; }
    void SetPar4(int32_t v) { par_[2] = v; }
    void SetPar5(int32_t v) { par_[3] = v; }

    const C2iVector& XY0() const { return xy0_; }
    const C2iVector& XY1() const { return xy1_; }
    void SetXY0(const C2iVector& p) { xy0_ = p; }
    void SetXY0(int32_t x, int32_t y) { xy0_ = C2iVector(x, y); }
    void SetXY1(const C2iVector& p) { xy1_ = p; }
    void SetXY1(int32_t x, int32_t y) { xy1_ = C2iVector(x, y); }

private:
    // Absent texts refer to one shared empty text, so that a copy never refers into the
    // message it was made from.
    static const char* Text_(const char* text) { return text ? text : ""; }

    int32_t kind_;
    uint32_t flags_;
    const char* name_;
    const char* class_;
    const char* group_;
    int32_t par_[4] = {};
    C2iVector xy0_;
    C2iVector xy1_;
};
