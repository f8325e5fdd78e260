#pragma once
// The library's strings and application callbacks, and the small shared operations that go
// with them: status texts, size fitting for scaled images and time stamps.
//
// The library's texts live in indexed text lists of its data file "imagegate.dat" (list
// identity / item), read once when the library starts; the host may set a few strings itself.

#include <cstdint>
#include <memory>

class CResourceEnv;

class CFileSp;
class CImageQ;

// The strings every part of the library reads (terminated, cut to their buffers).
struct SLibraryStrings {
    char dataFilePath[256] = {};   // set by the host; empty: the data file is searched for
    char macPathName[256] = {};    // 151/12
    char applicationName[64] = {}; // 127/8, given to scanner sources
    char signature[5] = "Zolk";    // 152/1
    char keptSignature[2][5] = {}; // the data file's signature, for the plug-in host and caches
    char languageName[64] = {};    // 152/7
    char statusText[64] = {};      // 180/0
    char readingPrefix[64] = {};   // 180/1
    char savingPrefix[64] = {};    // 180/2
    char acquiredName[64] = {};    // 150/0
    char filterCategory[64] = {};  // 185/3
    char shortcutPrefix[64] = "Shortcut to"; // 152/5
    char imageFolderName[64] = {}; // 151/3
    char defaultFileName[64] = {}; // 152/6
    char registerPlugIns[64] = {}; // 185/4
    char acquireFolder[64] = {};   // 188/0
    char selectSource[64] = {};    // 188/1
    char acquire[64] = {};         // 188/2
    char saveBuiltIn[64] = {};     // 188/3
    char exportTitle[64] = {};     // 188/4
    char pageSetup[64] = {};       // 188/5
    char print[64] = {};           // 188/6
    char unused152_4[64] = {};     // 152/4
    char unknownType[64] = {};     // 152/0
    char newImageName[64] = {};    // 152/3
    char userFolderName[64] = {};  // never set: the user folder is not known
};
SLibraryStrings& LibraryStrings();

class CImageGate_Strings {
public:
    static void Set_ImageGate_MacPathname_String(const char* text);
    static void Set_ImageGate_dat_Pathname_String(const char* text);
    static void Set_ApplicationName_String(const char* text);
    static void Set_Application_Signature(const char* text);
};

enum eAppCallback : int32_t {
    eAppCallback_PaintPump = 0, // redraws windows during long work
};
using AppCallbackProc = void (*)();

class CImageGate_AppCallbacks {
public:
    // 0 for the paint pump; 1 for any other index, with nothing stored or read.
    static int32_t Set_AppCallback(eAppCallback index, AppCallbackProc procedure);
    static int32_t Get_AppCallback(eAppCallback index, AppCallbackProc* procedure);
};

// Item index of list listId of the data file into buffer (default first): 0, also for an item
// beyond the list; -43 when the data file is not found; the file's or list's error otherwise.
int32_t ReadLibraryText(char* buffer, int32_t listId, uint32_t index, int32_t size, const char* fallback);
// The name of the library's own folder under the base folder: text 151/4, "ImageGate" without it.
void LibraryFolderName(char* out, int32_t size);
// The library's data file opened for reading: null with the error when it cannot be had.
std::unique_ptr<CResourceEnv> ImageGateStringsOpenData(int32_t& error);
// The same from a list named listName.
int32_t ReadLibraryNamedText(char* buffer, const char* listName, int32_t index, int32_t size, const char* fallback);
// Reads every string of SLibraryStrings from the data file. A signature "SHOW" (in the byte
// orders and cases "SHOW", "WOHS", "Show", "wohS") turns filter plug-ins off and saves plug-in
// imports to a temporary file.
void ReadLibraryStrings();

// The reading or saving prefix and the file's name; only the prefix and "..." when that would
// pass 28 characters.
void ReadingStatusText(const CFileSp& spec, char* buffer, int32_t size);
void ReadingStatusTextFor(const char* name, char* buffer, int32_t size);
void SavingStatusText(const CFileSp& spec, char* buffer, int32_t size);

// The size an image of w x h takes in a box of bw x bh, keeping its proportions (single-
// precision comparison of the two aspect ratios, rounded integer division). An equal size gives
// the box, an empty box (0 x 0) the image's own size, and a 0 width on either side (0, bh).
// Either side otherwise becomes at least 1. Images are scaled up as well as down.
void FitSize(int32_t width, int32_t height, int32_t boxWidth, int32_t boxHeight, int32_t& outWidth,
             int32_t& outHeight);

// The UTC time as seconds of 30-day months and 360-day years (dates thumbnail caches).
int64_t SecondsStamp();
int64_t SecondsStampOf(int64_t unixTime);
// "month-day-year hour_minute_second" of the UTC time.
void FormatTimeStamp(char* buffer, int32_t size);
// Dispatches the paint messages waiting for the program's windows, at most 202.
void PumpPaintMessages();

// A plug-in's application-extension request. Records carry the code 'zOLk' first; others are
// ignored.
struct SAppExtensionRecord {
    uint32_t code = 0;             // 'zOLk'
    void* application = nullptr;   // out: the framework application (selector 0)
    CImageQ* image = nullptr;      // the image to save; null: the plug-in export in progress
    const char* extension = nullptr;
    int32_t compression = 0;
    uint8_t useTemporaryFile = 0;
    char* path = nullptr;          // receives the saved file's path
    int32_t pathSize = 0;
    int32_t result = 0;            // out (selector 1)
};
constexpr uint32_t kAppExtensionCode = 0x7A4F4C6B; // 'zOLk'
// Selector 0 gives the application, 1 saves the record's image; others give selector - 1.
int32_t HandleAppExtensionRequest(int16_t selector, SAppExtensionRecord* record);
// The extension a request's text means: ".jpg" for "JPEG" in any case, else the text itself.
const char* AppExtensionFor(const char* text);
