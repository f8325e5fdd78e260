/*
 * Splits its answers by kind: calls that must deliver a new object or material fail with an error
 * code, questions answer false or null, and notifications and placement answer 0, which passes for
 * success. A command run on it therefore meets a failure as soon as it depends on a created
 * object, unless a derived host overrides that call.
 */
#pragma once
// A command host that does nothing: every window service answers "nothing done". Test hosts
// derive from it and override what their tests watch.

#include "fulcrum/core/ResultCodes.h"
#include "quarn/shell/CreateCommands.h"

class CNullCommandHost : public CCreateCommandHost {
public:
    // The object reference is left untouched, so a caller must go by the code and not by the
    // pointer.
    int32_t CreateObject(C3dObject*&, CCreatorCallback, int32_t) override { return kErrFailedCreation; }
    int32_t NameNewObject(int32_t, C3dObject*) override { return 0; }
    bool GetNewObjectPosition(C3dVector&) override { return false; }
    int32_t ObjectCreated(C3dObject*) override { return 0; }
    int32_t MarkModified(int32_t) override { return 0; }
    bool ControlKeyDown() override { return false; }
    void SetBusyPointer(bool) override {}
    C3dAnimBase* CurrentMaterial() override { return nullptr; }
    bool DefaultMaterialPreference() override { return false; }
    int32_t MakeRandomPresetMaterial(C3dAnimBase*& out, int32_t) override
    {
        // Cleared before failing, so no stale material pointer remains with the caller.
        out = nullptr;
        return kErrOutOfMemory;
    }
    bool AnimationMode() override { return false; }
    void ExtendDurationToCurrent() override {}
    int32_t CreateDefaultSun() override { return 0; }
    void FitObjectToBox(const C3dVector&, C3dObject*) override {}
    void ReapplyPlacement(const C3dVector&, C3dObject*) override {}
    int32_t PlaceAtWorldPosition(C3dObject*, const C3dVector&, bool, bool) override { return 0; }
    C3dBaseSys* ConvertDatabase() override { return nullptr; }
    int32_t ConvertObjectInto(C3dObject*, C3dObject*) override { return 0; }
    void AdjustConvertedLightMaterial(C3dObject*, C3dObject*) override {}
    void CopyPlacementForConversion(C3dObject*, C3dObject*) override {}
    int32_t ReplaceConvertedObject(C3dObject*, C3dObject*) override { return 0; }
};
