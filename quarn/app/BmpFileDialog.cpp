/*
 * Runs the save dialog from the folder in the persistence file's saved-image slot, stores the
 * folder that comes back, and hands the chosen path to the DIB writer.
 */
#include "quarn/app/BmpFileDialog.h"

#include "fulcrum/core/FileSp.h"
#include "fulcrum/core/ResultCodes.h"
#include "quarn/images/DibIO.h"
#include "quarn/shell/PersisFile.h"
#include "quarn/app/QuarnApp.h"

int32_t AskBmpFileName(CFileSp& out)
{
    auto* app = dynamic_cast<CQuarnApp*>(CAppl::Appl());
    if (!app)
        return kErrUnexpectedStatus;
    CPersisFile persis;
    CFileSp folder = persis.Slot(CPersisFile::kSavedImage);
    bool exists = false;
    // An error or a cancel leaves here, before the slot is set, so the remembered folder stays as
    // it was.
    if (const int32_t err = app->PutFileDialog(out, exists, folder, kBmpDialogFilter, "bmp", nullptr, 1, false, false,
                                               nullptr, nullptr))
        return err;
    // The folder is a convenience: a persistence file that cannot be saved costs no image.
    persis.SetSlot(CPersisFile::kSavedImage, folder);
    persis.Save();
    return kNoErr;
}

int32_t SaveImageAsBmpWithDialog(CImage* image)
{
    if (!image)
        return kErrInvalidParameter;
    CFileSp path;
    if (const int32_t err = AskBmpFileName(path))
        return err;
    qimages::CDibIO io(path);
    return io.WriteImage(image, true);
}
