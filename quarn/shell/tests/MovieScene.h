#pragma once
// The movie tests' scene, made as a user makes it: a document of 64 x 48 pixels at 10 frames a
// second, a sphere from the create palette keyed in animation mode at the left of the view at
// time 0 and at its right at 1 second, the animation the given seconds long.

#include <gtest/gtest.h>

#include <functional>

#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/SpoolMem.h"
#include "quarn/anim/AnimManager.h"
#include "quarn/scene/3dCamera.h"
#include "quarn/shell/CreateCommands.h"
#include "quarn/shell/DocWindow.h"
#include "quarn/shell/DocWindowCommandHost.h"

constexpr int32_t kMovieSceneWidth = 64;
constexpr int32_t kMovieSceneHeight = 48;

class CMovieSceneHost : public CDocWindowCommandHost {
public:
    using CDocWindowCommandHost::CDocWindowCommandHost;
    int32_t ObjectCreated(C3dObject* object) override
    {
        last = object;
        return CDocWindowCommandHost::ObjectCreated(object);
    }
    C3dObject* last = nullptr;
};

// The scene in the window's document (its picture width x height; more objects from more, made
// before the sphere's keys); the sphere, null when a step failed.
inline C3dObject* MakeKeyedMovieScene(CDocWindow& window, CMovieSceneHost& host, double duration,
                                      int32_t width = kMovieSceneWidth, int32_t height = kMovieSceneHeight,
                                      const std::function<void()>& more = {})
{
    C3dDocument& doc = window.Document();
    {
        CHolder hold(doc.GetDocSettings(), true);
        EXPECT_TRUE(hold.IsHeld());
        if (!hold.IsHeld())
            return nullptr;
        doc.GetDocSettings()->Record()->renderWidth = width;
        doc.GetDocSettings()->Record()->renderHeight = height;
    }
    EXPECT_EQ(doc.PrepareDocument(false, false), kNoErr);
    auto* camera = dynamic_cast<C3dCamera*>(doc.CurrentCamera());
    EXPECT_NE(camera, nullptr);
    if (!camera)
        return nullptr;
    camera->yaw = camera->pitch = 0.0;
    camera->UpdateOrientation();
    camera->SetOriginOffset(C3dVector(0, 3, -14.1421));
    EXPECT_EQ(camera->PlaceAtWorldPosition(C3dVector(0, 3, -14), false, false), kNoErr);
    EXPECT_EQ(camera->AimAt(C3dVector(0, 1, 0), false), kNoErr);

    w3dCAnimManager& clock = doc.Clock();
    clock.SetFrameRate(10.0);
    clock.ChangeDuration(duration, false);
    const SCreatePaletteEntry* entry = FindCreatePaletteEntry("sphere", false, false);
    EXPECT_NE(entry, nullptr);
    if (!entry || RunCreatePaletteCommand(host, *entry) != kNoErr || !host.last)
        return nullptr;
    C3dObject* sphere = host.last;
    if (more)
        more();
    // The document's object list, which evaluation at a time walks, with the new sphere.
    EXPECT_EQ(doc.RebuildSpools(false), kNoErr);
    // Animation mode: keys are recorded, and the document evaluates them at its time.
    doc.SetAutoKey(true);
    const double at[2] = {0.0, 1.0};
    const double x[2] = {-4.0, 4.0};
    for (int k = 0; k < 2; ++k) {
        EXPECT_EQ(doc.SetTime(at[k], true), kNoErr);
        double now = clock.AnimationTime();
        uint8_t changed = 0;
        EXPECT_EQ(host.PlaceAtWorldPosition(sphere, C3dVector(x[k], 1, 0), false, false), kNoErr);
        // As a drag's release keys it: the moved object's channels marked, then its own key
        // recording at the time.
        sphere->SetPendingKeyFlags(0x7E);
        EXPECT_EQ(sphere->AutoRecordKeys(&now, &changed, 0, 1), kNoErr);
    }
    EXPECT_EQ(doc.SetTime(0.0, true), kNoErr);
    EXPECT_NEAR(clock.Duration(), duration, 1e-9);
    return sphere;
}
