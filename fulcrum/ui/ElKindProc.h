#pragma once
// Element procedures written for one element kind. An element keeps its procedures (button, key,
// pointer, heartbeat, custom, render) with the plain element type, so that any element can call
// any of them; a procedure that wants the kind's own type, say
//     int32_t Press(CImElement* element, CElement*& hit, const C2iVector& point, CPlatformData& event);
// is bound through its adaptor, which checks the kind instead of reinterpreting the pointer:
//     image->SetButton(elkind::KindProc<&Press>);
// The adaptor is a procedure of the plain type: TButton() returns it, and it can be compared,
// copied to other elements and called like any other. Called for an element of another kind
// (or none) it does not call the procedure and answers 0.

#include "fulcrum/ui/Element.h"

#include <cstdint>
#include <utility>

namespace elkind {

template <auto Proc> struct SKindProc;

template <class K, class... Args, int32_t (*Proc)(K*, Args...)> struct SKindProc<Proc> {
    static int32_t Call(CElement* element, Args... args)
    {
        K* kind = dynamic_cast<K*>(element);
        return kind ? Proc(kind, std::forward<Args>(args)...) : 0;
    }
};

// The element procedure that calls Proc with the element as Proc's own kind.
template <auto Proc> inline constexpr auto KindProc = &SKindProc<Proc>::Call;

} // namespace elkind
