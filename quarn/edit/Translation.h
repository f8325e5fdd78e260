#pragma once
// CTranslation: moves every object of its table by a step vector. It is the one place that
// knows how a move is carried out for the three kinds of object: an ordinary object moves its
// frame (or, in origin mode, its origin) to its world position plus the step and, in animation
// mode, keys its position; an object that follows a path moves along the path by the path step
// instead; an object grabbed by its trajectory shifts every key of its position channel. The
// drag, the reposition button, snapping and aligning compute their steps and move through it.

#include <cstdint>

#include "quarn/edit/EditKeys.h"
#include "quarn/edit/Manipulation.h"
#include "quarn/math/3dVector.h"

class CTranslation : public CManipulation {
public:
    // Main flag bits that put a move into origin mode: 0x1000 while Space is held, 0x20000 always.
    static constexpr uint32_t kOriginHandleFlag = 0x1000;
    static constexpr uint32_t kAlwaysOriginFlag = 0x20000;
    // The channels a move touches: the path parameter and the position.
    static constexpr int32_t kPathChannel = 1;
    static constexpr int32_t kPositionChannel = 2;
    // A path step is counted in units of this much path parameter.
    static constexpr float kPathUnit = 0.05f;

    CTranslation() = default;
    ~CTranslation() override = default;

    // Moves the object by the step (the path step for a path follower); 0, or the error of a
    // path query. The accumulated move becomes the translation of the object's last step.
    int32_t ApplyToObject(C3dObject* object, SOrigObjInfo* entry) override;

    C3dVector accumulated;  // the whole move of the gesture so far
    C3dVector step;         // the move of this application
    float pathStep = 0.0f;  // path followers: the parameter moves by pathStep x 0.05
    // Where the keys (Space for origin mode, and the modifiers of the derived classes) are read.
    CEditKeySource keySource = &SEditKeys::FromApplication;

protected:
    // The path follower's move along its parent path (see the class comment).
    int32_t ApplyPathStep_(C3dObject* object);
    SEditKeys Keys_() const { return keySource ? keySource() : SEditKeys(); }
};
