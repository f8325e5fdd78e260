// The started program for the benchmarks that build their scenes through the document window's
// own commands: the window and its command host, the objects a command made, their deletion,
// the camera set to look from one place at another, and fixed random draws so that the preset
// materials the commands pick are the same in every run.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/BenchProgram.h"
#include "fulcrum/core/ResultCodes.h"
#include "quarn/palettes/PaletteManager.h"
#include "quarn/scene/3dCamera.h"
#include "quarn/scene/3dDocument.h"
#include "quarn/scene/Selection.h"
#include "quarn/shell/CreateCommands.h"
#include "quarn/shell/DeleteCommands.h"
#include "quarn/shell/DocWindow.h"
#include "quarn/shell/DocWindowCommandHost.h"

// The fixed random draws the commands take (the program's own generator's steps).
inline uint32_t gBenchRandom = 12345;
inline int BenchRandom15()
{
    gBenchRandom = gBenchRandom * 1103515245u + 12345u;
    return int(gBenchRandom >> 16 & 0x7FFF);
}
inline uint32_t BenchRandomWord()
{
    return uint32_t(BenchRandom15()) << 17 ^ uint32_t(BenchRandom15()) << 2 ^ uint32_t(BenchRandom15());
}

class CBenchDocumentApp : public CBenchProgramApp {
public:
    explicit CBenchDocumentApp(const char* name) : name_(name) {}

protected:
    // The document window at the given render size, its commands drawing fixed random words.
    bool OpenDocument(int32_t width, int32_t height)
    {
        doc_ = PaletteManager().DocWindow();
        if (!doc_ || !doc_->ViewImage())
            return false;
        host_ = &doc_->CommandHost();
        host_->randomWord = &BenchRandomWord;
        std::srand(1);
        const C2iVector view(int32_t(doc_->ViewImage()->UnitsPerRow()), int32_t(doc_->ViewImage()->TotalRows()));
        return doc_->SetDocumentSize(view, C2iVector(width, height)) == kNoErr ? true : Fail("document size");
    }

    bool Fail(const char* what)
    {
        std::printf("%s: %s failed\n", name_, what);
        return false;
    }

    // The object the last command made: the one it left selected.
    C3dObject* Made()
    {
        std::vector<C3dObject*> selected;
        (void)host_->SelectedObjects(selected);
        return selected.size() == 1 ? selected[0] : nullptr;
    }
    C3dObject* Placed(int32_t err, const C3dVector& at)
    {
        C3dObject* o = err == kNoErr ? Made() : nullptr;
        if (o && host_->PlaceAtWorldPosition(o, at, false, false) != kNoErr)
            o = nullptr;
        return o;
    }
    // An element of the create palette, placed.
    C3dObject* Create(const char* element, const C3dVector& at)
    {
        const SCreatePaletteEntry* entry = FindCreatePaletteEntry(element, false, false);
        return entry ? Placed(RunCreatePaletteCommand(*host_, *entry), at) : nullptr;
    }

    // The camera's eye at `from` (not at the new document's offset behind it), aimed at `at`.
    bool AimCamera(const C3dVector& from, const C3dVector& at)
    {
        auto* camera = dynamic_cast<C3dCamera*>(doc_->Document().CurrentCamera());
        if (!camera)
            return Fail("camera");
        camera->yaw = camera->pitch = 0.0;
        camera->UpdateOrientation();
        camera->SetOriginOffset(C3dVector(0.0, 0.0, 0.0));
        if (camera->PlaceAtWorldPosition(from, false, false) != kNoErr || camera->AimAt(at, false) != kNoErr)
            return Fail("camera");
        return true;
    }

    bool DeleteObjects(const std::vector<C3dObject*>& made)
    {
        C3dDocument& document = doc_->Document();
        ClearSelection(document.Selection());
        for (C3dObject* o : made)
            (void)SelectObject(document.Selection(), o, false);
        return DeleteSelection(*host_) == kNoErr ? true : Fail("delete");
    }

    CDocWindow* doc_ = nullptr;
    CDocWindowCommandHost* host_ = nullptr;

private:
    const char* name_;
};
