#pragma once
// A document window stand-in for the shell's command tests: a real document behind the command
// host, with the delete-master answer scripted and the window's notifications counted.

#include "fulcrum/core/ResultCodes.h"
#include "quarn/scene/3dDocument.h"
#include "quarn/shell/CreateCommands.h"

// A window stand-in over a real document; the delete-master answer is scripted.
class CDocumentTestHost : public CCreateCommandHost {
public:
    explicit CDocumentTestHost(C3dDocument* document) : document_(document) {}
    C3dDocument* Document() override { return document_; }
    C3dBaseSys* Database() override { return document_->Database(); }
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
    int32_t AskDeleteMaster() override
    {
        ++asked;
        return answer;
    }
    void MarkWindowChanged() override { ++changed; }
    int32_t RefreshCameraViews() override
    {
        ++refreshed;
        return refreshCode;
    }

    int32_t answer = 2;
    int asked = 0;
    int changed = 0;
    int refreshed = 0;
    int32_t refreshCode = 0;

private:
    C3dDocument* document_;
};

