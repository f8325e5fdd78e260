/*
 * Hands a height field to export plug-ins in one of two ways: as a single object record that
 * points at its grid, or as a picture sent one row at a time. Both ways load the plug-ins by
 * extension, fill a record here, open the export with a begin call, write, and then make the end
 * call even when writing failed. The record, and the picture if there is one, belong to the export
 * function, so pointers the plug-ins get from it must not be used after it returns. The first
 * failure is the one reported.
 */
#include "quarn/terrainui/TerrainPlugInExport.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <system_error>

#include "fulcrum/appl/Appl.h"
#include "fulcrum/core/FcTypes.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/SpoolMem.h"
#include "fulcrum/core/SpoolSys.h"
#include "fulcrum/core/Timer.h"
#include "fulcrum/imaging/Image.h"
#include "quarn/files/MeshExportRecord.h"
#include "quarn/terrain/HeightField.h"
#include "quarn/terrainui/TerrainEditor.h"
#include "quarn/terrain/TerrainExport.h"

namespace {

CTerrainExportPlugIns* gTerrainExportPlugIns = nullptr;
// This text is used unchecked when the plug-in's own is refused, so it must itself satisfy
// TerrainProgressFormatSafe.
constexpr const char* kTerrainProgressFormat = "%ld%% complete (row:%ld)";


// Unloads the plug-ins on every way out.
class CTerrainPlugInsLoaded {
public:
    explicit CTerrainPlugInsLoaded(CTerrainExportPlugIns& plugIns) : plugIns_(plugIns) {}
    ~CTerrainPlugInsLoaded() { plugIns_.UnloadAllPlugIns(); }
    // A copy would unload the plug-ins a second time, so copying is ruled out.
    CTerrainPlugInsLoaded(const CTerrainPlugInsLoaded&) = delete;
    CTerrainPlugInsLoaded& operator=(const CTerrainPlugInsLoaded&) = delete;

private:
    CTerrainExportPlugIns& plugIns_;
};

} // namespace

// The text is later given to snprintf with two long values, so another conversion would read its
// argument wrongly. "%ld%% of %ld" passes with two numbers, "%d" fails at its percent sign, and so
// does a lone percent sign at the end, because the shorter remainder matches neither form.
bool TerrainProgressFormatSafe(const std::string& format)
{
    int32_t numbers = 0;
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%')
            continue;
        if (format.compare(i, 2, "%%") == 0) {
            // Stepping over the second percent sign makes "%%ld" a literal percent followed by
            // "ld", not a number.
            ++i;
        } else if (format.compare(i, 3, "%ld") == 0) {
            ++numbers;
            i += 2;
        } else {
            return false;
        }
    }
    return numbers == 2;
}

uint32_t CTerrainExportPlugIns::Ticks() const
{
    return CTimer::Ticks();
}

CTerrainExportPlugIns* TerrainExportPlugIns()
{
    return gTerrainExportPlugIns;
}

void SetTerrainExportPlugIns(CTerrainExportPlugIns* plugIns)
{
    gTerrainExportPlugIns = plugIns;
}

int32_t ExportTerrainObject(CTerrainEditor& editor, CTerrainExportPlugIns& plugIns)
{
    return ExportHeightFieldObject(editor.workingTerrain, editor.sceneTerrain, plugIns);
}

int32_t ExportHeightFieldObject(C3dHeightField* terrain, C3dHeightField* scene, CTerrainExportPlugIns& plugIns)
{
    if (!terrain)
        return kErrOutOfMemory;
    // Declared first and so released last: the plug-ins are unloaded and the material is put back
    // while the terrain is still held.
    C3dHeightField::CMemHolder held(false, terrain);
    if (!held.IsHeld() || !terrain->Grid())
        return kErrOutOfMemory;
    // The working terrain carries the scene terrain's material only while it is exported.
    struct SMaterialLent {
        C3dHeightField* terrain;
        C3dAnimBase* before;
        // Runs on each return below, including a failed plug-in load. The earlier material is
        // stored before SetMaterial replaces it.
        ~SMaterialLent() { terrain->SetMaterial(before); }
    } lent{terrain, terrain->Material()};
    if (scene && scene != terrain)
        terrain->SetMaterial(scene->Material());

    if (const int32_t err = plugIns.LoadPlugIns(".vlb"))
        return err;
    CTerrainPlugInsLoaded loaded(plugIns);

    auto record = std::make_unique<PluginExportRecord>();
    // Fields that are not set below reach the plug-in as zero.
    std::memset(record.get(), 0, sizeof(PluginExportRecord));
    std::snprintf(record->name, sizeof record->name, "%s", plugIns.PlugInText(15, "Exported Object").c_str());
    if (scene && scene->Name() && scene->Name()[0])
        std::snprintf(record->name, sizeof record->name, "%s", scene->Name());
    record->object = terrain;
    record->objectType = int32_t(FourCC("hfld"));
    if (scene) {
        const C34Matrix& world = scene->GetWorldMatrix();
        // Four rows of three are laid end to end, so m[2][1] lands at index 7.
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 3; ++c)
                record->worldMatrix[3 * r + c] = float(world.m[r][c]);
    }
    // The hook may be unset; the material part of the record then stays zero.
    if (gFillMaterialRecord && terrain->Material())
        gFillMaterialRecord(terrain->Material(), record->material);
    const int32_t n = terrain->GridSide();
    PluginHeightFieldRecord grid = {};
    grid.width = grid.height = n;
    grid.bytesPerSample = 2;
    grid.maximum = 65535;
    // The plug-in gets the terrain's own samples, not a copy, which is why the hold has to outlast
    // the export.
    grid.samples = terrain->Grid();
    grid.symmetric = terrain->symmetric ? 1 : 0;
    grid.query = terrain->HasCaps() ? 1 : 0;
    grid.lowerClip = float(terrain->clipMin);
    grid.upperClip = float(terrain->clipMax);
    record->data = &grid;
    record->partFlags = 3;
    record->done = 0;
    record->partCount = 1;

    if (const int32_t err = plugIns.CollectObjectFormats())
        return err;
    if (plugIns.TextureMapSizes(*record) != kNoErr)
        return kErrNotFound;
    const std::string title = plugIns.PlugInText(14, "Exporting object as ");
    // A non-zero answer goes back as it is. Nothing has begun, so EndExport is not called, and the
    // menu bar has not been touched yet.
    if (const int32_t err = plugIns.BeginObjectExport(title.c_str(), *record))
        return err;
    // The menu bar is out of the way while the plug-in writes, and afterwards as it was before
    // (a bar the user keeps hidden stays hidden).
    CAppl* appl = CAppl::Appl();
    // A missing application counts as a hidden bar, which keeps the null pointer from being used
    // here and after the export.
    const bool barWasHidden = !appl || appl->MenuBarHidden();
    if (!barWasHidden)
        appl->HideMenuBar(false);
    const int32_t exported = plugIns.ExportObject(*record);
    const int32_t ended = plugIns.EndExport(*record);
    if (!barWasHidden)
        appl->ShowMenuBar();
    return exported != kNoErr ? exported : ended;
}

int32_t ExportTerrainImage(CTerrainEditor& editor, CTerrainExportPlugIns& plugIns)
{
    // The unloading guard does not exist yet at this point, so a failed load unloads by hand.
    if (const int32_t err = plugIns.LoadPlugIns(".vli")) {
        plugIns.UnloadAllPlugIns();
        return err;
    }
    CTerrainPlugInsLoaded loaded(plugIns);
    C3dHeightField* terrain = editor.workingTerrain;
    CAppl* appl = CAppl::Appl();
    if (!terrain || !appl || !appl->SpoolEnv())
        return kErrOutOfMemory;
    const int32_t n = terrain->GridSide();
    if (n <= 0)
        return kErrOutOfMemory;
    CImParms parms;
    std::unique_ptr<CImage> picture(
        new (std::nothrow) CImage(CImCreation(appl->SpoolEnv(), uint32_t(n), uint32_t(n)), parms));
    // Any setting other than 8 is exported as 16 bits.
    const int32_t precision = editor.precisionBits == 8 ? 8 : 16;
    if (!picture || !picture->IsValid() || FillExportPicture(terrain, picture.get(), precision) != kNoErr)
        return kErrOutOfMemory;
    // Held until the function returns, because the row loop passes out pointers into the picture's
    // memory.
    CHolder hold(picture.get());
    if (!hold.IsHeld())
        return kErrOutOfMemory;

    PluginImageExportRecord record = {};
    record.resolution = 72.0f;
    record.reserved2 = 1;
    record.bitsPerPixel = precision == 8 ? 32 : 16;
    record.width = record.height = n;
    std::snprintf(record.fileType.path, sizeof record.fileType.path, "%s", "Untitled");
    if (char* dot = std::strchr(record.fileType.path, '.'))
        *dot = 0;
    std::string chosen;
    const std::string title = plugIns.PlugInText(1, "Exporting image as ");
    int32_t result = plugIns.BeginImageExport(title.c_str(), record, chosen);
    // Cancelling the dialog is reported as success and skips the end call and the file removal.
    // Other begin errors carry on to both.
    if (result == kStatusCancelled || result == kStatusReserved27)
        return kNoErr;
    if (result == kNoErr) {
        std::string format = plugIns.PlugInText(4, kTerrainProgressFormat);
        if (!TerrainProgressFormatSafe(format))
            format = kTerrainProgressFormat;
        uint32_t lastReport = plugIns.Ticks();
        char text[128];
        for (int32_t r = 0; r < n && result == kNoErr; ++r) {
            record.row = r;
            // Rows are n units apart at either precision: with n = 256, row 2 starts at unit 512.
            record.rowPixels = reinterpret_cast<const uint32_t*>(picture->Get() + size_t(r) * size_t(n));
            result = plugIns.ExportImageRow(record);
            // The unsigned difference survives a wrap of the tick counter: from 0xFFFFFFF0 to 0x10
            // is 32 ticks, so a report is due.
            if (result == kNoErr && plugIns.Ticks() - lastReport > 30) {
                lastReport = plugIns.Ticks();
                // The percentage is rounded down: row 150 of 512 gives 29.
                std::snprintf(text, sizeof text, format.c_str(), long(int64_t(r) * 100 / n), long(r));
                result = plugIns.ReportProgress(text);
            }
        }
        // A quick export may have sent no report from the loop, so completion is announced
        // separately. A non-zero answer even here counts as a failure and removes the file.
        if (result == kNoErr) {
            std::snprintf(text, sizeof text, format.c_str(), 100L, long(n));
            result = plugIns.ReportProgress(text);
        }
    }
    const int32_t ended = plugIns.EndImageExport(record);
    if (result == kNoErr)
        result = ended;
    // Only the file the host's dialog chose is removed: the record's name is the plug-in's to
    // change and may name any file.
    if (result != kNoErr && !chosen.empty()) {
        // With an error code the removal does not throw over a file system error, and the export's
        // own result is what the caller sees.
        std::error_code ignored;
        std::filesystem::remove(chosen, ignored);
    }
    return result;
}
