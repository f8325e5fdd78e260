// The documents waiting to be opened (dropped on the program, named on its command line or
// handed over by a second start) and the batch that works them off at the idle step: each scene
// is opened, rendered to the end and saved, its picture beside it or the scene itself.

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "fulcrum/appl/Platform.h"
#include "fulcrum/core/File.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/SpoolSys.h"
#include "fulcrum/core/Timer.h"
#include "fulcrum/imaging/Image.h"
#include "fulcrum/ui/UIMessage.h"
#include "platform/WinShim.h"
#include "quarn/images/DibIO.h"
#include "quarn/render/RenderCommand.h"
#include "quarn/shell/DocWindow.h"
#include "quarn/shell/RenderImagePicture.h"
#include "quarn/shell/SceneDocumentReader.h"
#include "quarn/shell/SceneDocumentWriter.h"
#include "quarn/palettes/PaletteManager.h"

namespace {

// The batch checks this often whether Command and Shift are still held.
constexpr uint32_t kDroppedKeyWaitTicks = 30;
// Bit of the document flags: the save-changes question came from the batch.
constexpr uint32_t kDroppedAskedByBatch = 0x400;

// The extension of the path's file name (after its last '.'), or empty.
std::string DroppedExtension(const char* path)
{
    const std::string text = path ? path : "";
    const size_t name = text.find_last_of("/\\");
    const size_t dot = text.rfind('.');
    if (dot == std::string::npos || (name != std::string::npos && dot < name))
        return std::string();
    return text.substr(dot + 1);
}

// A scene's extension begins with "vl" in either case (".vl7", ".vl6", ".VL5").
bool DroppedIsScene(const CFileSp& file)
{
    const std::string extension = DroppedExtension(file.Path());
    return extension.size() >= 2 && (extension[0] == 'v' || extension[0] == 'V') &&
           (extension[1] == 'l' || extension[1] == 'L');
}

// Writes the render image as the picture beside a scene through the program's bitmap writer,
// into a file beside the picture first: a write that fails never costs the older picture.
int32_t DroppedSavePicture(CImage* image, const std::string& path)
{
    const std::string partial = path + ".partial";
    CFileSp spec;
    if (const int32_t err = spec.Set(partial.c_str()))
        return err;
    qimages::CDibIO writer(spec);
    int32_t err = writer.WriteImage(image, true);
    if (err == kNoErr && std::rename(partial.c_str(), path.c_str()) != 0)
        err = kErrPermission;
    if (err != kNoErr)
        (void)std::remove(partial.c_str());
    return err;
}

bool DroppedKeysHeld(CAppl& appl)
{
    // The key state is the display's: its events are taken in, none handled here.
    MSG peeked{};
    platform::PeekMessage(peeked, 0, 0, 0, false);
    return appl.ControlDown() && appl.ShiftDown();
}

bool DroppedIsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

bool DroppedFileExists(const std::string& path)
{
    std::error_code error;
    return !path.empty() && std::filesystem::is_regular_file(path, error);
}

} // namespace

int32_t QueueDocumentPaths(const char* text, CPaletteManager& manager)
{
    if (!text || !*text || *text == '-')
        return kNoErr;
    std::string rest = text;
    // A double quote that ends the whole text closes the last path.
    if (rest.back() == '"')
        rest.pop_back();
    size_t at = 0;
    while (at < rest.size()) {
        while (at < rest.size() && DroppedIsBlank(rest[at]))
            ++at;
        bool quoted = false;
        if (at < rest.size() && rest[at] == '"') {
            quoted = true;
            ++at;
        }
        if (at >= rest.size())
            break;
        std::string path;
        if (DroppedFileExists(rest.substr(at))) {
            path = rest.substr(at);
            at = rest.size();
        } else {
            const size_t closing = quoted ? rest.find('"', at) : std::string::npos;
            size_t end = closing;
            if (end == std::string::npos) {
                end = at;
                while (end < rest.size() && !DroppedIsBlank(rest[end]))
                    ++end;
            }
            path = rest.substr(at, end - at);
            at = end < rest.size() ? end + 1 : end;
        }
        if (path.empty())
            continue;
        if (!DroppedFileExists(path))
            return kErrNotFound;
        CFileSp spec;
        if (spec.Set(path.c_str()) != kNoErr)
            return kErrNotFound;
        if (const int32_t code = manager.QueueDroppedFile(spec))
            return code;
    }
    return kNoErr;
}

bool CPaletteManager::RemoveDroppedFiles(uint32_t count)
{
    const size_t removed = std::min<size_t>(count, droppedFiles_.size());
    droppedFiles_.erase(droppedFiles_.begin(), droppedFiles_.begin() + std::ptrdiff_t(removed));
    return true;
}

int32_t CPaletteManager::RunQueuedDocuments()
{
    CDocWindow* doc = DocWindow();
    if (droppedFiles_.empty() || batchRunning_ || commands_.Modality() != 0 || !doc)
        return kNoErr;
    if (!(doc->DocumentFlags() & CDocWindow::kDocumentChanged)) {
        batchRunning_ = 1;
        const int32_t result = RunDroppedFiles();
        batchRunning_ = 0;
        return result;
    }
    // The changes are the user's to keep or drop first; the answer comes back through the bus.
    CUIHostCanvas* question = Window(kSaveChanges);
    if (!question) {
        ClearDroppedFiles();
        return kNoErr;
    }
    if (!question->IsSetup())
        if (const int32_t code = question->Setup())
            return code;
    doc->SetDocumentFlags(doc->DocumentFlags() | kDroppedAskedByBatch);
    question->BeginModal(false);
    return kNoErr;
}

int32_t CPaletteManager::RunDroppedFiles()
{
    CDocWindow* doc = DocWindow();
    CAppl* appl = appl_;
    if (!doc || !appl)
        return kNoErr;
    // Command and Shift held as the batch starts save the scenes themselves, once both are up
    // again; otherwise each render is saved as a picture beside its scene.
    bool saveScenes = false;
    if (DroppedKeysHeld(*appl)) {
        saveScenes = true;
        CTimer wait;
        while (DroppedKeysHeld(*appl))
            wait.DelayTicks(kDroppedKeyWaitTicks);
    }
    // The list may grow while the batch runs: what arrives before its end is worked off too.
    for (size_t i = 0; i < droppedFiles_.size(); ++i) {
        const CFileSp file = droppedFiles_[i];
        // Files that are not scenes would come in through the object import plug-ins, which this
        // program does not load: they are taken as pictures.
        const int32_t opened = DroppedIsScene(file) ? ::OpenDocument(*doc, file) : int32_t(kErrNotImplemented);
        if (opened != kNoErr) {
            const int32_t picture = OpenPictureIntoRenderImage(file, *doc, false);
            ClearDroppedFiles();
            return picture;
        }
        doc->SetDocumentFlags(doc->DocumentFlags() | CDocWindow::kDocumentFromFile);
        UpdateDocumentDependants();
        // No render report interrupts the batch.
        doc->OptionCommands().ApplyRenderOption(MenuCode("rprt"), 0);

        CUIMessage resume(CUIMessage::kUIMsgNotify, "resume render button", "", "doc window", CUIMessage::kMsgLocal);
        const int32_t answer = doc->DispatchUIMessage(&resume);
        if (answer != kNoErr && answer != kStatusHandled)
            continue;
        doc->SetRenderRequest(doc->RenderRequest() | CRenderWindow::kRequestRender);
        if (doc->RunRenderCommand() != kNoErr) {
            // Cancelled or failed: what was saved stays saved, the rest is dropped.
            ClearDroppedFiles();
            return kNoErr;
        }
        if (saveScenes) {
            WriteSceneDocument(doc->Document(), doc->Document().GetFileSpec(), doc->OptionByte());
        } else {
            if (CImage* image = doc->Document().RenderImage())
                DroppedSavePicture(image, qimages::SceneBmpPath(file.Path()));
            doc->SetDocumentFlags(doc->DocumentFlags() & ~CDocWindow::kDocumentChanged);
        }
    }
    ClearDroppedFiles();
    return kNoErr;
}
