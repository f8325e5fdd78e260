#pragma once
// The preferences record: one fixed-size block of settings for the whole process, which the
// palettes, dialogs and editors read at start-up and write at shutdown. It is stored byte for
// byte as the persistence atom "v5prefs" of type "v5prefs"; integers are little-endian 32-bit
// words.

#include <cstdint>

constexpr uint32_t kPreferencesSize = 3656;
constexpr const char* kPreferencesAtom = "v5prefs";

// Offsets of the entries the shell itself reads and writes.
enum EPreferenceOffset : uint32_t {
    kPrefRestoreState = 0x000,   // word: 1 restore the previous state at start, 0 the defaults
    kPrefObjectsInView = 0x004,  // word: 1 new objects in the view's centre, 0 the world's
    kPrefImageWithScene = 0x008, // word: open a scene's saved image with it
    kPrefCopySky = 0x084,        // byte: copy the sky into new documents
    kPrefMultipleMonitors = 0x085, // byte: the rooms may use other monitors
    kPrefDocumentSetup = 0x0AC,  // four words of the document set-up's last OK: its render width and
                                 // height, then the document's; the first document renders at that size
    kPrefRecentFiles = 0x0C4,    // four file entries of kPrefRecentFileSize bytes, newest first
    kPrefDefaultTexture = 0x4F4, // word: 1 the default texture for new objects, 0 the previous
    kPrefPalettePositions = 0x04C, // six entries of kPrefPaletteEntrySize bytes: a moved byte and
                                   // the top-left corner (x, y words) of the control, create, edit,
                                   // sky, display and time palettes
    kPrefAlwaysResetPalettes = 0x082, // byte: start with the palettes' layout, not their places
    kPrefEditPaletteState = 0x083,    // byte: the edit palette's state
};
constexpr uint32_t kPrefPaletteEntrySize = 9;
constexpr uint32_t kPrefRecentFileSize = 268;
constexpr uint32_t kPrefRecentFileCount = 4;

// The process's record.
uint8_t* PreferencesRecord();
int32_t PrefWord(uint32_t offset);
void SetPrefWord(uint32_t offset, int32_t value);
float PrefFloat(uint32_t offset);
void SetPrefFloat(uint32_t offset, float value);
uint8_t PrefByte(uint32_t offset);
void SetPrefByte(uint32_t offset, uint8_t value);

// Zeroes the record and stores the defaults.
void SetDefaultPreferences();
// With reset set: the defaults, then the stored atom over them when it exists and is exactly
// kPreferencesSize bytes long (read, when given, is then set to 1). A missing atom, one of
// another size or a persistence file that cannot be read leaves the defaults. 0.
int32_t ReadPreferences(bool reset, uint8_t* read);
// Stores the record as the atom: 1 stored, 0 when the store failed, 9 without memory.
int32_t WritePreferences();
