#pragma once
// A document window stand-in for the shell's command tests: a real document behind the command
// host, with the delete-master answer scripted and the window's notifications counted.

#include "fulcrum/core/ResultCodes.h"
#include "quarn/scene/3dDocument.h"
#include "quarn/shell/CreateCommands.h"
#include "quarn/shell/tests/NullCommandHost.h"

// A window stand-in over a real document; the delete-master answer is scripted.
class CDocumentTestHost : public CNullCommandHost {
public:
    explicit CDocumentTestHost(C3dDocument* document) : document_(document) {}
    C3dDocument* Document() override { return document_; }
    C3dBaseSys* Database() override { return document_->Database(); }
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

