#include "quarn/edit/ConvertAction.h"

#include <new>

#include "fulcrum/core/ResultCodes.h"

CConvertAction::CConvertAction(C3dBaseSys* documentDatabase)
    : deletePart_(new (std::nothrow) CCreateAction(documentDatabase)),
      createPart_(new (std::nothrow) CCreateAction(documentDatabase))
{
}

CConvertAction::~CConvertAction() = default;

int32_t CConvertAction::DeleteObject(C3dObject* object, bool withDescendants)
{
    if (!IsValid() || !object)
        return kErrOutOfMemory;
    // Bring earlier deletions back for a moment so that the part moves all of them together.
    if (deletePart_->IsUndone()) {
        const int32_t err = deletePart_->Redo();
        if (err != kNoErr)
            return err;
    }
    if (!deletePart_->AddObject(object, withDescendants))
        return kErrOutOfMemory;
    return deletePart_->Undo();
}

bool CConvertAction::AddCreated(C3dObject* object, bool withDescendants)
{
    return IsValid() && createPart_->AddObject(object, withDescendants);
}

int32_t CConvertAction::Undo()
{
    if (!IsValid() || undone_)
        return kNoErr;
    int32_t err = createPart_->Undo();
    if (err == kNoErr)
        err = deletePart_->Redo();
    if (err == kNoErr)
        undone_ = true;
    return err;
}

int32_t CConvertAction::Redo()
{
    if (!IsValid() || !undone_)
        return kNoErr;
    int32_t err = deletePart_->Undo();
    if (err == kNoErr)
        err = createPart_->Redo();
    if (err == kNoErr)
        undone_ = false;
    return err;
}
