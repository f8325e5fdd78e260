#pragma once
// The document window as the host of the create commands: objects go into the window's
// document, are named from the window's "object names" list and placed with the object's own
// placement operations. The edit palette's conversion state (its own database, the pending
// convert action and the placement choice) is not the window's: the conversion steps here work
// without it.

#include <cstdint>
#include <cstddef>
#include <map>
#include <string>

#include "quarn/shell/CreateCommands.h"
#include "quarn/shell/Preferences.h"

class C3dMaterial;
class CDocWindow;

// A new object's name from a text of the "object names" list: its one integer conversion
// ("%ld", "%d", "%u", with flags and a width of at most two digits) takes the number and "%%"
// stands for '%'. A text without one, with another conversion or with more than one is kept as
// written with the number after a space: a list from a file never chooses what the formatting
// reads. At most kObjectNameLimit characters.
constexpr size_t kObjectNameLimit = 255;
std::string FormatObjectName(const char* format, uint32_t number);

class CDocWindowCommandHost : public CCreateCommandHost {
public:
    explicit CDocWindowCommandHost(CDocWindow& window) : window_(window) {}

    C3dBaseSys* Database() override;
    C3dDocument* Document() override;
    // The callback's object (9 without one, 13 when not valid) with a material by the mode (2
    // a copy of the current material; 1 the same unless new objects get default materials, then
    // a default one; 0 none), added to the database; on failure the object is destroyed.
    int32_t CreateObject(C3dObject*& out, CCreatorCallback callback, int32_t materialMode) override;
    // Template index of the window's "object names" list formatted with that template's running
    // number (FormatObjectName): 0; 0 with the name kept when the window has no such list; 1 when
    // the list lacks the entry; 9 out of memory.
    int32_t NameNewObject(int32_t templateIndex, C3dObject* object) override;
    // With the preference "objs in view": the world position of the camera the view looks through
    // (the scene camera when current, else the director) plus its Z axis times 8 sqrt 2; true.
    // Otherwise (or without the camera) false and the point untouched.
    bool GetNewObjectPosition(C3dVector& point) override;
    static constexpr double kInViewDistance = 11.31370849898;
    // The window and the document are changed, the object alone selected, the view set up and
    // drawn again and the palettes told (reason 2); in animation mode the object is keyed at
    // the current time, the duration reaches it and the time palette hears of the key. The
    // document's change answer, or the key's error.
    int32_t ObjectCreated(C3dObject* object) override;
    // The document's tables rebuilt and the palettes told of the reason; the window counts as
    // changed. The rebuild's code.
    int32_t MarkModified(int32_t reason) override;
    bool ControlKeyDown() override;
    bool OptionKeyDown() override;
    int32_t ChooseTreeObjectFile(bool save, CFileSp& out) override;
    void SetBusyPointer(bool on) override;
    C3dAnimBase* CurrentMaterial() override;
    // The preference "def texture": new objects get a default material.
    bool DefaultMaterialPreference() override { return PrefWord(kPrefDefaultTexture) != 0; }
    // A random preset of the file that entry n of the window's preset-name list names (entry i =
    // (r x count) >> 32 of its material presets, r a random word), which the window's current
    // material also becomes a copy of; a new default material when the file cannot be opened or
    // holds none. 0, or 9 without memory.
    int32_t MakeRandomPresetMaterial(C3dAnimBase*& out, int32_t presetEntry) override;
    // The random preset itself (the caller's), or null.
    C3dMaterial* LoadRandomPresetMaterial(int32_t presetEntry);
    // The random word the preset pick uses (tests give their own).
    uint32_t RandomWord();
    uint32_t (*randomWord)() = nullptr;
    bool AnimationMode() override;
    void ExtendDurationToCurrent() override;
    int32_t CreateDefaultSun() override;

    void FitObjectToBox(const C3dVector& size, C3dObject* object) override;
    void ReapplyPlacement(const C3dVector& rotation, C3dObject* object) override;
    int32_t PlaceAtWorldPosition(C3dObject* object, const C3dVector& point, bool keepOrigin,
                                 bool shiftKeys) override;

    // The conversion state belongs to the command running (the edit palette's): its convert
    // database, its placement byte and its pending action; between commands there is no
    // convert database and a replaced object is deleted outright.
    C3dBaseSys* ConvertDatabase() override;
    int32_t ConvertObjectInto(C3dObject* oldObject, C3dObject* newObject) override;
    void AdjustConvertedLightMaterial(C3dObject* oldObject, C3dObject* newObject) override;
    // The placement mode is the running command's (Option up as it started), else Option up.
    void CopyPlacementForConversion(C3dObject* oldObject, C3dObject* newObject) override;
    int32_t ReplaceConvertedObject(C3dObject* oldObject, C3dObject* newObject) override;

    void InvalidateViews() override;
    void NotifyObjectInfoChanged(int32_t reason) override;
    void MarkWindowChanged() override;

private:
    CDocWindow& window_;
    // The running number of each name template.
    std::map<int32_t, uint32_t> nameCounters_;
};
