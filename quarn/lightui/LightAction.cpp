/*
 * Takes lights back and forward between two tables of copies, one from before an edit and one from
 * after it. AddBefore fills the first table and notes the document's time and mode. Undo fills the
 * second table on its first run, then puts the before copies back through Restore, and Redo does
 * the same with the after copies. Both move the document to the recorded time first, because
 * Restore may write keys there. The undone flag flips as the last step, so a run that stops on an
 * error can be tried again.
 */
#include "quarn/lightui/LightAction.h"

#include <new>

#include "fulcrum/core/ResultCodes.h"
#include "quarn/scene/3dDocument.h"
#include "quarn/scene/3dObject.h"

CLightAction::CLightAction(C3dDocument* document) : document_(document)
{
    recordedAnimating_ = document_ && document_->AnimationMode();
}

CLightAction::~CLightAction()
{
    for (const auto* table : {&before_, &after_})
        for (const SUndoLightData& entry : *table)
            if (entry.copy)
                DisposeObject(entry.copy);
}

void CLightAction::CaptureTime()
{
    recordedAnimating_ = document_ && document_->AnimationMode();
    recordedTime_ = document_ ? document_->CurrentKeyTime() : 0.0;
}

int32_t CLightAction::GoToRecordedTime()
{
    if (!document_)
        return kNoErr;
    // An exact comparison: the document is left alone when it already stands at the recorded time.
    if (document_->CurrentKeyTime() == recordedTime_)
        return kNoErr;
    return document_->SetTime(recordedTime_, true);
}

int32_t CLightAction::SwapDocumentTime()
{
    undone_ = !undone_;
    return kNoErr;
}

bool CLightAction::RestoresType(uint32_t typeCode)
{
    static constexpr uint32_t kRestored[] = {FourCC("dist"), FourCC("cube"), FourCC("clst"), FourCC("cone"),
                                             FourCC("cyln"), FourCC("prll"), FourCC("pyrm"), FourCC("sphr")};
    for (const uint32_t type : kRestored)
        if (typeCode == type)
            return true;
    return false;
}

int32_t CLightAction::AddBefore(C3dObject* light, C3dObject* copy)
{
    try {
        before_.push_back(SUndoLightData{light, copy});
    } catch (const std::bad_alloc&) {
        if (copy)
            DisposeObject(copy);
        return kErrOutOfMemory;
    }
    // Runs for each light added, so the time and mode of the last successful call are the ones
    // kept.
    CaptureTime();
    return kNoErr;
}

C3dObject* CLightAction::SavedCopy(C3dObject* light)
{
    C3dObject* copy = light ? light->Duplicate(nullptr, false, false, true, true, false) : nullptr;
    // A copy that was made but is not valid is discarded here, so callers need to test for null
    // alone.
    if (copy && !copy->IsValid()) {
        DisposeObject(copy);
        return nullptr;
    }
    if (copy)
        copy->SetName(light->Name());
    return copy;
}

int32_t CLightAction::AddAfter(C3dObject* light)
{
    C3dObject* copy = SavedCopy(light);
    if (!copy)
        return kErrOutOfMemory;
    try {
        after_.push_back(SUndoLightData{light, copy});
    } catch (const std::bad_alloc&) {
        DisposeObject(copy);
        return kErrOutOfMemory;
    }
    return kNoErr;
}

int32_t CLightAction::Restore(const SUndoLightData& entry)
{
    if (!entry.light || !entry.copy)
        return kNoErr;
    const uint32_t type = entry.copy->TypeCode();
    if (!RestoresType(type))
        return kNoErr;
    const bool selected = (entry.light->Flags() & C3dObject::kSelected) != 0;
    if (const int32_t err = entry.copy->CopyValuesTo(entry.light))
        return err;
    // The copy carries the selection of its own moment; the light keeps the one it had just before
    // the restore.
    C3dObject::SetObjectFlags(C3dObject::kSelected, entry.light, selected);
    if (!recordedAnimating_)
        return kNoErr;
    const bool beam = type == FourCC("cone") || type == FourCC("cyln") || type == FourCC("cube") ||
                      type == FourCC("pyrm");
    const bool square = type == FourCC("cube") || type == FourCC("pyrm");
    uint8_t changed = 0;
    // Channels 7, 8 and 15 are keyed for each restorable type, 16 for the four beam types and 17
    // for the square ones. A sphere light gets 7, 8, 15; a cone 7, 8, 15, 16; a cube all five.
    for (int32_t channel : {7, 8, 15, 16, 17}) {
        if ((channel == 16 && !beam) || (channel == 17 && !square))
            continue;
        if (const int32_t err = entry.light->SetKeyAtTime(&recordedTime_, &changed, channel))
            return err;
    }
    return kNoErr;
}

int32_t CLightAction::Undo()
{
    if (undone_)
        return kNoErr;
    if (const int32_t err = GoToRecordedTime())
        return err;
    // Every after copy is taken before any light changes, so that an undo that fails part-way
    // and is tried again neither takes a second copy nor a copy of a light already restored.
    if (!afterCaptured_) {
        for (const SUndoLightData& entry : before_)
            if (entry.light && entry.copy && RestoresType(entry.copy->TypeCode()))
                AddAfter(entry.light);
        afterCaptured_ = true;
    }
    for (const SUndoLightData& entry : before_)
        if (const int32_t err = Restore(entry))
            return err;
    return SwapDocumentTime();
}

int32_t CLightAction::Redo()
{
    // Without the after copies there is nothing to put back, so a redo before the first undo does
    // nothing.
    if (!undone_ || !afterCaptured_)
        return kNoErr;
    if (const int32_t err = GoToRecordedTime())
        return err;
    for (const SUndoLightData& entry : after_)
        if (const int32_t err = Restore(entry))
            return err;
    return SwapDocumentTime();
}
