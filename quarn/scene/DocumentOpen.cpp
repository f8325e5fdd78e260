// Opening and merging scene files: everything is read into a fresh database first, so that a
// failure leaves the document as it was (a merge) or empty (an open); the file's settings
// records go to the document, its clock and the render parameters.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <strings.h>
#include <memory>

#include "fulcrum/appl/Appl.h"
#include "fulcrum/core/ErrorReport.h"
#include "fulcrum/core/HostServices.h"
#include "fulcrum/core/ResourceEnv.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/SpoolSys.h"
#include "quarn/scene/FloorServices.h"
#include "quarn/scene/RenderEnvironment.h"
#include "quarn/scene/3dDocument.h"
#include "quarn/scene/3dObject.h"
#include "quarn/scene/ObjRefList.h"
#include "quarn/scene/ResourceEntityStore.h"
#include "quarn/scene/RenderOptionFlags.h"

namespace {

// Slack in seconds for comparing the play range with the whole animation: with a duration of 10,
// an end of 9.99999999 still counts as the end, 9.999 does not.
constexpr double kOpenRangeTolerance = 1e-7;
constexpr uint32_t kTitleCharacters = C3dDocument::kTitleSize - 1;
// Used by ApplyOpenedRenderFields in place of a stored count of 0.
constexpr int32_t kDefaultAntialiasRays = 7;
constexpr int32_t kMostAntialiasRays = 24;
// Colour differences between neighbours are far below this.
constexpr float kMostAntialiasTolerance = 65535.0f;
// Derived from the record, so the copy loop follows the field: 24 bytes over 4 make 6 words.
constexpr uint32_t kSettingsProgressWords = sizeof(SDocSettings::progress) / sizeof(int32_t);
constexpr const char* kBetaWarning = "Warning, loading document saved with Quarn Beta";
constexpr const char* kHierarchyCameraWarning = "Cameras within groups/hierarchies should not be merged!";

// The keys are polled at the moment of the call, so what counts is what the user holds while the
// file is read.
bool OpenControlWithoutShift()
{
    return HostKeyHeld(EHostKey::kControl) && !HostKeyHeld(EHostKey::kShift);
}

void OpenTellUser(const char* text)
{
    HostNotifyError(text);
}

CSpoolSys* OpenScratchSystem()
{
    return HostScratchSpool();
}

// Removes and destroys the entity of the family and type with the name, when there is one.
void DisposeNamedEntity(C3dBaseSys* database, const char* name, uint32_t family, uint32_t type)
{
    C3dBase* found = nullptr;
    if (database->FindByName(name, family, type, found) == kNoErr && found)
        database->Remove(found, true, true);
}

// The title of a file: its name without folder and extension.
void OpenFileTitle(const CFileSp& file, char (&out)[C3dDocument::kTitleSize])
{
    const char* path = file.Path();
    const char* slash = std::strrchr(path, '/');
    const char* name = slash ? slash + 1 : path;
    // The dot is searched behind the last slash, so a dot in a folder name plays no part:
    // "/a.b/house" gives "house". Only the last dot cuts: "plan.v2.abc" gives "plan.v2".
    const char* dot = std::strrchr(name, '.');
    size_t n = dot ? size_t(dot - name) : std::strlen(name);
    if (n > kTitleCharacters)
        n = kTitleCharacters;
    std::memcpy(out, name, n);
    out[n] = 0;
}

bool OpenHasExtension(const CFileSp& file, const char* extension)
{
    const char* path = file.Path();
    const char* slash = std::strrchr(path, '/');
    const char* dot = std::strrchr(slash ? slash + 1 : path, '.');
    // The extension is compared with its dot and without regard to case, so ".VLC" matches ".vlc";
    // a name without a dot never matches.
    return dot && strcasecmp(dot, extension) == 0;
}

// A settings record from a file, made safe to apply: a value that is no finite number keeps the
// document's own, a thread mode outside the three keeps the document's, and the antialiasing
// counts are brought into the ranges the renderer works with.
void SanitizeOpenedSettings(SDocSettings& s, const SDocSettings& kept)
{
    // The single float fields of the record; memoryDots is an array and has its own loop below. A
    // float field added to the record must be listed here too, or a NaN from a file would pass
    // into the clock or the renderer.
    float SDocSettings::* const floats[] = {
        &SDocSettings::duration,        &SDocSettings::framesPerSecond, &SDocSettings::currentTime,
        &SDocSettings::playStart,       &SDocSettings::playEnd,         &SDocSettings::timePaletteScale,
        &SDocSettings::timeScale,       &SDocSettings::renderValueA,    &SDocSettings::renderValueB,
        &SDocSettings::antialiasRadius, &SDocSettings::antialiasTolerance};
    // The kept value is tested as well, since the document's own record may hold no finite number
    // either; 0 is the last resort.
    for (float SDocSettings::* field : floats)
        if (!std::isfinite(s.*field))
            s.*field = std::isfinite(kept.*field) ? kept.*field : 0.0f;
    for (uint32_t i = 0; i < w3dCAnimManager::kMemoryDots; ++i)
        if (!std::isfinite(s.memoryDots[i]))
            s.memoryDots[i] = std::isfinite(kept.memoryDots[i]) ? kept.memoryDots[i] : 0.0f;
    // A file value of 7 over a document value of 2 gives 2; when both are out of range the result
    // is 1, half the processors.
    if (s.threadMode < 0 || s.threadMode > 2)
        s.threadMode = kept.threadMode >= 0 && kept.threadMode <= 2 ? kept.threadMode : 1;
    s.antialiasRays = std::clamp(s.antialiasRays, 0, kMostAntialiasRays);
    // This needs the finite check above: a NaN compares false with both limits and would come
    // through the clamp unchanged.
    s.antialiasTolerance = std::clamp(s.antialiasTolerance, 0.0f, kMostAntialiasTolerance);
}

} // namespace

// Resets the clock and loads it from the record. The caller must hold the block that s lies in.
// The range test near the end reads the clock back after the setters, so it judges what the clock
// took, not what the record says.
void C3dDocument::ApplySettingsToClock(const SDocSettings& s)
{
    // Carried across Reset, so that with Control held alone the document keeps the mode it had;
    // otherwise the record's auto-key word replaces it further down.
    const bool animationMode = clock_.AnimationMode();
    clock_.Reset();
    clock_.SetAnimationMode(animationMode);
    clock_.SetOptionByte(uint8_t(s.workingRange));
    clock_.SetPlayMode(s.playMode);
    clock_.SetDisplayFormat(s.timeDisplayFormat);
    clock_.SetTimeScale(double(s.timeScale));
    clock_.SetFrameRate(double(s.framesPerSecond));
    clock_.SetDuration(double(s.duration));
    clock_.SetCurrentTime(double(s.currentTime));
    clock_.SetPlayStartTime(double(s.playStart));
    clock_.SetPlayEndTime(double(s.playEnd));
    if (!OpenControlWithoutShift())
        clock_.SetAnimationMode(s.animationMode != 0);
    // With a duration of 10, a range of 0 to 10 is whole and clears the flag; 2 to 10 sets it.
    const bool whole = std::abs(clock_.PlayRangeStart()) < kOpenRangeTolerance &&
                       std::abs(clock_.PlayRangeEnd() - clock_.Duration()) < kOpenRangeTolerance;
    clock_.SetRangeSet(!whole);
    // Without the mark the seven times mean nothing, and the dots stay as Reset left them.
    if (s.memoryDotsPresent) {
        for (uint32_t i = 0; i < w3dCAnimManager::kMemoryDots; ++i)
            clock_.SetMemoryDot(i, double(s.memoryDots[i]));
        clock_.SetSelectedDot(-1);
    }
}

// Works in two parts: the words that count in every record, then those that count only with the
// extended mark. The caller holds the block.
void C3dDocument::ApplySettingsToRender(const SDocSettings& s)
{
    renderParms_.qualityPreset = s.qualityPreset;
    renderParms_.optimizerResolution = s.optimizerResolution;
    // Set before the record's own code is looked at, so a record without extended fields, or with
    // an unknown code, ends with the grid and not with the optimizer of the scene before.
    SetOptimizerCode(FourCC("grid"));
    ApplyRenderThreadSetting(s.threadMode);
    renderParms_.threadMode = s.threadMode;
    // A 0 keeps the present flags. This replaces the whole word, so it must come before the gamma
    // and dither bits are set at the end.
    if (s.environmentFlags)
        envParm_.flags = uint32_t(s.environmentFlags);
    if (!s.extendedPresent)
        return;
    if (s.optimizerCode == FourCC("grid") || s.optimizerCode == FourCC("bspT"))
        SetOptimizerCode(s.optimizerCode);
    renderParms_.optionWord7 = uint32_t(s.renderWord39);
    renderParms_.optionWord8 = uint32_t(s.renderWord40);
    renderParms_.optionValue1 = double(s.renderValueA);
    renderParms_.optionValue2 = double(s.renderValueB);
    renderParms_.optionWord9 = uint32_t(s.renderWord3059);
    renderParms_.optionByte = uint8_t(s.renderByte);
    renderParms_.extraAASamples = s.antialiasRays;
    renderParms_.radius = s.antialiasRadius;
    renderParms_.tolerance = s.antialiasTolerance;
    renderParms_.filterType = s.filterType;
    renderParms_.noClamp = uint8_t(s.noClamp);
    // The two separate words win over the same bits of environmentFlags: a flag word with the
    // gamma bit set and a gammaCorrection of 0 ends with the bit cleared.
    SetRenderOptionFlag(kRenderPostGamma, envParm_.flags, s.gammaCorrection != 0);
    SetRenderOptionFlag(kRenderDither, envParm_.flags, s.orderedDither != 0);
}

// Runs at the end of OpenFile after success and failure alike, and reads the document's own
// record. It has the last word on the fields it shares with ApplySettingsToRender, and here a
// stored 0 can mean "not set".
void C3dDocument::ApplyOpenedRenderFields()
{
    CHolder holder(&docSettings_);
    if (!holder.IsHeld())
        return;
    // OpenFile resets the progress before it reads and ApplySettingsToRender leaves it out, so the
    // stored words are put back here.
    const SDocSettings& s = *docSettings_.Record();
    // Where a render stored with the scene stopped.
    for (uint32_t i = 0; i < kSettingsProgressWords; ++i)
        renderParms_.progress[i] = s.progress[i];
    renderParms_.optionWord9 = uint32_t(s.renderWord3059);
    renderParms_.noClamp = uint8_t(s.noClamp);
    // A count of 0 becomes 7 and a radius of 0 becomes 1; other values pass as stored. The
    // tolerance has no such default, so its 0 stays 0.
    renderParms_.extraAASamples = s.antialiasRays ? s.antialiasRays : kDefaultAntialiasRays;
    renderParms_.radius = s.antialiasRadius != 0.0f ? s.antialiasRadius : 1.0f;
    renderParms_.tolerance = s.antialiasTolerance;
    renderParms_.filterType = s.filterType;
}

// Reads the objects and their tracking links into the database given, then, unless objectsOnly is
// set, the two settings records into the document's own blocks. A failure of the objects ends the
// read at once, while missing document settings are tolerated.
int32_t C3dDocument::ReadSettings(CResourceEnv* env, bool objectsOnly, C3dBaseSys* database,
                                  [[maybe_unused]] int32_t mode)
{
    if (!env || !database)
        return kErrInvalidParameter;
    CResourceEntityStore store(env, OpenScratchSystem());
    // The service, when set, takes the place of the plain list load; both fill the same database
    // from the same root list.
    const int32_t read = sSkyServices.readScene ? sSkyServices.readScene(store, database, kSceneRootListId)
                                                : C3dBaseSys::LoadRootObjList(database, store, kSceneRootListId, false);
    if (read)
        return read;
    // Tracking links are stored only when an object tracks another. (A version-6 file cannot
    // be asked whether it holds an entry: the read tells.)
    if (const int32_t err = ReadTrackList(store, *database); err && err != kErrNotFound)
        return err;
    if (objectsOnly)
        return kNoErr;

    // The reference starts with identity 0; a version-6 file keeps this record under the fixed
    // identity 200 and is asked for that.
    CDocSetResRef docRef;
    if (env->IsVl6())
        docRef.SetIdentity(CDocSetResRef::kVl6Identity);
    CDocSetParms docParms(true, docRef);
    CDocSettings* loaded = nullptr;
    // A failure here is no error: the document then keeps its own record, and its clock is not
    // touched.
    if (CreateDocSettings(loaded, CSuCreation(env, 0), docParms) == kNoErr && loaded) {
        // Declared before the holders, so that it is destroyed after them: the block must still
        // exist when its holder lets go.
        std::unique_ptr<CDocSettings> own(loaded);
        CHolder from(loaded), to(&docSettings_, true);
        if (from.IsHeld() && to.IsHeld()) {
            // Copied out before the next line overwrites the record, since these are the values
            // SanitizeOpenedSettings falls back on.
            const SDocSettings kept = *docSettings_.Record();
            std::memcpy(docSettings_.Record(), loaded->Record(), sizeof(SDocSettings));
            SanitizeOpenedSettings(*docSettings_.Record(), kept);
            if (docSettings_.Record()->version == kDocSettingsBetaVersion)
                OpenTellUser(kBetaWarning);
            ApplySettingsToClock(*docSettings_.Record());
        }
    }
    // The document's settings go to the renderer whether or not the file had its own.
    {
        CHolder holder(&docSettings_);
        if (holder.IsHeld())
            ApplySettingsToRender(*docSettings_.Record());
    }

    CFamSetResRef famRef;
    if (env->IsVl6())
        famRef.SetIdentity(CFamSetResRef::kVl6Identity);
    CFamSetParms famParms(true, famRef);
    CFamSettings* families = nullptr;
    // Unlike the document settings, a family record that cannot be made has a result of its own.
    if (CreateFamilySettings(families, CSuCreation(env, 0), famParms) != kNoErr || !families)
        return kNoFamilySettings;
    std::unique_ptr<CFamSettings> own(families);
    CHolder from(families), to(&familySettings_, true);
    if (!from.IsHeld() || !to.IsHeld())
        return kNoFamilySettings;
    std::memcpy(familySettings_.Record(), families->Record(), sizeof(SFamSettings));
    // The names are shown as texts: each ends within its field.
    for (auto& name : familySettings_.Record()->names)
        name[SFamSettings::kNameSize - 1] = 0;
    return kNoErr;
}

// Destroys the entities and then drops what the document still has pointing at them: the older
// group records, the sky, the lights, the cameras and the four tables. A new pointer to an entity
// kept in the document must be cleared here too, or it would dangle after an open. The database
// itself stays, empty, until OpenFile puts the fresh one in its place.
void C3dDocument::EmptyForOpen()
{
    if (database_)
        database_->RemoveAll(true, true);
    olderGroups_.clear();
    hdriLight_ = nullptr;
    sky_ = nullptr;
    sunLight_ = nullptr;
    currentCamera_ = nullptr;
    for (uint32_t i = 0; i < kNamedCameras; ++i)
        standardCameras_[i] = dotCameras_[i] = nullptr;
    C3dBaseSpoolTable* const tables[] = {&objectTable_, &lightTable_, &flaggedLightTable_, &cameraTable_};
    for (C3dBaseSpoolTable* table : tables) {
        CHolder holder(table, true, true);
        if (holder.IsHeld())
            table->RemoveAll();
    }
}

// Goes through stages that each test result: set the pictures aside, empty the document (open
// only), read, adopt or merge the fresh database, settle the pictures, prepare the document. A
// result other than 0 is not always a failure: an older file that was read well gives
// kOlderFileRead.
int32_t C3dDocument::OpenFile(const CFileSp& file, bool replaceSkyAndSun, const char* fileType, const char* creator,
                              bool merge)
{
    // replaceSkyAndSun counts only in a merge; an open replaces everything.
    const int32_t mode = !merge ? kOpenReplace : (replaceSkyAndSun ? kMergeReplacingSky : kMergeKeepingSky);
    C3dBaseSys* fresh = CreateBaseSys(0, 100);
    if (!fresh || !fresh->IsValid()) {
        delete fresh;
        return kErrOutOfMemory;
    }
    // Owns the fresh database on every path out. An open releases it into database_; a merge moves
    // its entities over and then destroys it.
    std::unique_ptr<C3dBaseSys> ownFresh(fresh);
    CResourceEnv env(file, CFile::kPermRead, CResourceEnv::DefFormat(), creator, fileType, nullptr,
                     CSpoolSys::kSortByAccess, true, &CSpoolSys::MRCFProc, CResourceEnv::kTablePriority, true);
    // The file's pictures gather in a list of their own until the read succeeded. Made before
    // the document is emptied: without it the document stays as it was.
    void* keptPictures = nullptr;  // the document's picture list while the file is read
    const SSceneFloorServices& pictures = SceneFloorServices();
    // A service that is not set counts as success, so the open goes on without a separate list.
    int32_t result = pictures.setPictureListAside ? pictures.setPictureListAside(keptPictures) : 0;
    if (result == kNoErr && !merge)
        EmptyForOpen();

    bool olderShape = false;
    const bool pictureListMade = result == kNoErr;
    if (!pictureListMade) {
        // Nothing was read.
    } else if (env.IsValid()) {
        HostSetPointerBusy(true);
        renderParms_.ResetProgress();
        treeDataTable_.treeDataRead = 0;
        // The name decides before the content here: a valid resource file with this extension goes
        // to the older import.
        if (OpenHasExtension(file, ".vlc")) {
            olderShape = true;
            result = ImportWin2File(&env, merge, fresh, mode);
        } else {
            result = ReadSettings(&env, false, fresh, mode);
        }
    } else if (env.ResResult() == kErrCompositeExpected) {
        // A file that is no resource file may be an older whole-file document.
        result = ReadOlderDocument(file, fresh, merge);
        olderShape = result == kNoErr;
    } else {
        result = FulcrumError_(env.ResResult());
        // The file could not be opened, so a translated code of 0 must not pass for success.
        if (!result)
            result = kErrFailedCreation;
    }

    if (result == kNoErr) {
        if (!merge) {
            // EmptyForOpen has already destroyed its entities and cleared the pointers to them, so
            // only the empty database goes.
            delete database_;
            database_ = ownFresh.release();
            fileSpec_ = file;
            char title[kTitleSize];
            OpenFileTitle(file, title);
            SetTitle(title);
        } else if (mode == kMergeReplacingSky) {
            // The document's sky and sun make way for those of the file. PrepareDocument finds the
            // new ones by name after the transfer and sets both pointers again.
            if (sky_)
                database_->Remove(sky_, true, true);
            sky_ = nullptr;
            if (sunLight_)
                database_->Remove(sunLight_, true, true);
            sunLight_ = nullptr;
        } else {
            // The opposite case: the file's sky and sun go before the transfer, so the document's
            // own remain the only ones.
            DisposeNamedEntity(fresh, "current sky", FourCC("sky0"), FourCC("base"));
            DisposeNamedEntity(fresh, "sunlight", FourCC("lght"), FourCC("sunl"));
        }
        if (merge) {
            result = MergeFreshDatabase(fresh, mode);
            if (result == kNoErr)
                ownFresh.reset();
        }
    } else if (!merge && pictureListMade) {
        EmptyForOpen();
    }
    // The records name objects of the fresh database, which a failed read destroys.
    if (result != kNoErr)
        olderGroups_.clear();
    // There is a list to settle or restore only if setting it aside worked. A failure to settle
    // becomes the result, and the preparation below is then left out.
    if (pictureListMade) {
        if (result == kNoErr) {
            const int32_t settled = pictures.settlePictureList ? pictures.settlePictureList(keptPictures, merge) : 0;
            if (settled)
                result = settled;
        } else {
            if (pictures.restorePictureList)
                pictures.restorePictureList(keptPictures);
        }
    }

    if (result == kNoErr) {
        bool beta = false;
        {
            CHolder holder(&docSettings_);
            beta = holder.IsHeld() && docSettings_.Record()->version == kDocSettingsBetaVersion;
        }
        // Comes before PrepareDocument, so that the tables built there hold no entity the repair
        // destroys.
        if (beta)
            RepairBetaScene();
        result = PrepareDocument(olderShape, merge);
        // For an older file with auto-key on, the sky's state is recorded as keys. KeyAdded
        // follows only if a key really changed, but the duration is extended in either case.
        if (result == kNoErr && olderShape && AutoKey()) {
            uint8_t changed = 0;
            RecordSkyKeys(&changed);
            if (changed)
                KeyAdded();
            clock_.ExtendDurationToCurrent();
        }
    }
    ApplyOpenedRenderFields();
    // Earlier steps may refer to objects that are gone by now.
    undoManager_.ClearHistory();
    // An older file that could not be read reports its failure, not a conversion.
    if (result == kNoErr && olderShape)
        return kOlderFileRead;
    return result;
}

COlderDocumentReader::CMaker COlderDocumentReader::sMaker = nullptr;

// A merge takes only the objects and the group records; an open also converts the settings. The
// groups wait in olderGroups_ until PrepareDocument resolves them.
int32_t C3dDocument::ReadOlderDocument(const CFileSp& file, C3dBaseSys* fresh, bool merge)
{
    // Without the reader such a file cannot be told from any other that is no scene.
    if (!COlderDocumentReader::sMaker)
        return kErrUnexpectedType;
    std::unique_ptr<COlderDocumentReader> reader(COlderDocumentReader::sMaker(file));
    if (!reader)
        return kErrOutOfMemory;
    if (!reader->IsValid())
        return reader->Error() ? reader->Error() : kErrUnexpectedType;
    std::vector<SOlderGroupRecord> groups;
    if (int32_t err = reader->Import(fresh, groups))
        return err;
    if (merge) {
        olderGroups_ = std::move(groups);
        return kNoErr;
    }
    EmptyForOpen();
    // Must follow EmptyForOpen, which clears olderGroups_; the other way round the groups would be
    // lost.
    olderGroups_ = std::move(groups);
    CHolder holder(&docSettings_, true);
    if (!holder.IsHeld())
        return kErrOutOfMemory;
    SDocSettings& s = *docSettings_.Record();
    reader->ConvertSettings(s);
    int32_t width = 0, height = 0;
    reader->RenderSize(width, height);
    // These overwrite what the conversion left: the area covers the whole image, so 640 by 480
    // gives top 0, left 0, bottom 480, right 640.
    s.renderWidth = width;
    s.renderHeight = height;
    s.renderTop = 0;
    s.renderLeft = 0;
    s.renderBottom = height;
    s.renderRight = width;
    return kNoErr;
}

// Thins out the cameras of the fresh database, marks the newcomers as selected when the document
// keeps its sky, then moves everything that is left into the document.
int32_t C3dDocument::MergeFreshDatabase(C3dBaseSys* fresh, int32_t mode)
{
    const uint32_t cameraFamily = FourCC("camr");
    bool warned = false;
    // Counted down, so that removing an entry does not shift those still to be visited. With 3
    // entries i takes 2, 1, 0; with none the loop does not start.
    for (uint32_t i = fresh->Count(); i-- > 0;) {
        auto* camera = dynamic_cast<C3dObject*>(fresh->Entity(i));
        if (!camera || camera->FamilyCode() != cameraFamily)
            continue;
        // A camera inside a hierarchy cannot leave it: it stays, and the user hears of it once.
        if (std::strcmp(camera->Name(), kStandardCameraNames[0]) == 0 &&
            (camera->Parent() || camera->CountChildren(false))) {
            if (!warned)
                OpenTellUser(kHierarchyCameraWarning);
            warned = true;
            continue;
        }
        fresh->Remove(camera, true, true);
    }
    // Done before the transfer, while the newcomers are still alone in their database and can be
    // told from the document's objects. Only visible objects without a parent are marked.
    if (mode == kMergeKeepingSky) {
        for (uint32_t i = 0; i < fresh->Count(); ++i) {
            auto* object = dynamic_cast<C3dObject*>(fresh->Entity(i));
            if (!object)
                continue;
            const uint32_t family = object->FamilyCode();
            if ((family == FourCC("3dob") || family == cameraFamily || family == FourCC("lght")) &&
                object->IsVisible() && !object->Parent())
                C3dObject::SetObjectFlags(C3dObject::kSelected, object, true);
        }
    }
    if (int32_t err = C3dBaseSpoolTable::TransferAll(fresh, database_, true))
        return err;
    if (mode == kMergeKeepingSky) {
        if (int32_t err = RebuildSpools(false))
            return err;
        return RebuildSelection(selection_);
    }
    return kNoErr;
}
