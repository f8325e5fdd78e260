/*
 * Keeps one table of image formats, where an entry can hold a reader, a writer or both, and
 * answers look-ups from it. InitializeFormatRegistry empties and fills the table; custom readers
 * and writers are added to it afterwards, so they must be registered after that call. Look-ups
 * walk the table in order and give the first match, which makes registration order the priority.
 * They test the present bytes, while the enabled bytes matter to the dialog lists. Several
 * questions go on to the plug-in registry when the table has no answer.
 */
#include "imagegate/formats/FormatRegistry.h"

#include <cstring>

#include "fulcrum/core/FileSp.h"
#include "fulcrum/core/ResultCodes.h"
#include "imagegate/api/ImFile.h"
#include "imagegate/api/ImageGateStrings.h"
#include "imagegate/api/TypeLists.h"
#include "imagegate/formats/BitmapFile.h"
#include "imagegate/formats/JpegFile.h"
#include "imagegate/formats/MetafileFile.h"
#include "imagegate/formats/PhotoShopFile.h"
#include "imagegate/formats/PictFile.h"
#include "imagegate/formats/PresentationFile.h"
#include "imagegate/formats/PngFile.h"
#include "imagegate/formats/TargaFile.h"
#include "imagegate/formats/TiffFile.h"
#include "imagegate/psplugins/PSHostPopup.h"
#include "imagegate/psplugins/PSPluginRegistry.h"
#include "imagegate/util/TextRoutines.h"

namespace {

struct SFormatTable {
    sImageFormatEntry entries[kMaxImageFormats];
    int32_t count = 0;
};

// The table is made on the first call and shared by the functions here, so an entry pointer keeps
// its address but sees every later change, also a new initialisation.
SFormatTable& FormatTable()
{
    static SFormatTable table;
    return table;
}

char FormatLower(char c)
{
    return LowerChar(c);
}

// Brings every code to a dot and three lower-case characters, since the look-ups compare whole
// codes. 'BMP ' becomes '.bmp'; of four letters without a dot the last is dropped, so 'JPEG'
// becomes '.jpe'. Codes already in that form stay as they are.
void FormatNormaliseEntry(sImageFormatEntry& e)
{
    for (uint32_t& code : e.extensions) {
        if (code == 0)
            continue;
        char c[5];
        FourCharCodeToText(code, c);
        if (c[0] == '.')
            code = FourCharCode('.', FormatLower(c[1]), FormatLower(c[2]), FormatLower(c[3]));
        else
            code = FourCharCode('.', FormatLower(c[0]), FormatLower(c[1]), FormatLower(c[2]));
    }
}

// The type list ends at its first 0, so type 0 never matches.
bool FormatHasType(const sImageFormatEntry& e, uint32_t type)
{
    for (uint32_t t : e.types) {
        if (t == 0)
            return false;
        if (t == type)
            return true;
    }
    return false;
}

// Zero slots are passed over here, not taken as the end of the list.
bool FormatHasExtension(const sImageFormatEntry& e, uint32_t code)
{
    for (uint32_t x : e.extensions) {
        if (x != 0 && x == code)
            return true;
    }
    return false;
}

} // namespace

// ==== Extension codes and turned-off lists ==========================================================

bool ExtensionToCode(const char* text, uint32_t& code)
{
    // The code is filled in even when the answer is false for a missing dot, and the registration
    // calls use it whatever the answer: "bmp" gives '.bmp' and false. Only three characters count,
    // so ".jpeg" gives '.jpe'; a shorter extension is padded with zeros.
    code = 0;
    if (!text || !text[0])
        return false;
    const bool dot = text[0] == '.';
    const char* c = dot ? text + 1 : text;
    char three[3] = {};
    for (int i = 0; i < 3 && c[i]; ++i)
        three[i] = FormatLower(c[i]);
    code = FourCharCode('.', three[0], three[1], three[2]);
    return dot;
}

const char* FileNameExtension(const char* name)
{
    if (!name)
        return nullptr;
    const char* dot = std::strrchr(name, '.');
    // A slash after the last dot means the dot belongs to a folder name, as in "a.dir/file". The
    // answer points into name at the dot itself, and only when 3 or 4 characters follow:
    // "photo.jpeg" has an extension here, "notes.c" has none.
    if (!dot || std::strchr(dot, '/'))
        return nullptr;
    const size_t after = std::strlen(dot + 1);
    return after == 3 || after == 4 ? dot : nullptr;
}

void ExtensionCodeToText(uint32_t code, char* text)
{
    if (code == 0) {
        std::memset(text, 0, 4);
        return;
    }
    FourCharCodeToText(code, text);
}

// Accepts a code in either byte order, with a dot or with a blank in its place: '.BMP', 'PMB.',
// 'BMP ' and ' PMB' all give '.bmp'. The dot is looked for first, because a short extension such
// as '.PS ' also ends in a blank. Four characters with neither give 0.
uint32_t NormalizeExtensionCode(uint32_t code)
{
    if (code == 0)
        return 0;
    char c[5];
    FourCharCodeToText(code, c);
    auto dotted = [](char a, char b, char d) { return FourCharCode('.', FormatLower(a), FormatLower(b), FormatLower(d)); };
    if (c[0] == '.')
        return dotted(c[1], c[2], c[3]);
    if (c[3] == '.')
        return dotted(c[2], c[1], c[0]);
    if (c[3] == 0 || c[3] == ' ')
        return dotted(c[0], c[1], c[2]);
    if (c[0] == 0 || c[0] == ' ')
        return dotted(c[3], c[2], c[1]);
    return 0;
}

bool IsFeatureTurnedOff(const char* list, const char* key)
{
    if (!list || !key)
        return false;
    // Everything below 'A' separates words, so digits, commas and spaces do, and also bytes above
    // 127, which are negative as signed char.
    auto isWord = [](char ch) { return static_cast<signed char>(ch) >= 65; };
    int32_t i = 0;
    const int32_t end = int32_t(strnlen(list, 256));
    while (i < end) {
        while (i < end && !isWord(list[i]))
            ++i;
        if (i >= end)
            break;
        // Compare at most four characters of the word; a longer word's rest is the next word.
        bool agreed = true;
        int32_t k = 0;
        // i moves on through the word even after a mismatch, so the next round starts behind it.
        // With the list "BMP,TIF" and the key "TIF", the first word fails, the comma is skipped
        // and the second word matches. Case counts.
        for (; k < 4 && i < end && isWord(list[i]); ++k, ++i) {
            if (key[k] == 0 || list[i] != key[k])
                agreed = false;
        }
        if (agreed && k > 0)
            return true;
    }
    return false;
}

// ==== The table =====================================================================================

int32_t FormatCount()
{
    return FormatTable().count;
}

const sImageFormatEntry* FormatEntry(int32_t index)
{
    return index >= 0 && index < FormatTable().count ? &FormatTable().entries[index] : nullptr;
}

namespace {

// One row of the built-in list: key is the word that turns the format off, and list and item say
// where its description text is read.
struct SBuiltInFormat {
    const char* key;
    uint32_t type;
    uint32_t alternate;
    const char* extension;
    int32_t list;
    uint32_t item;
    ImageReaderFactory reader;
    bool readerWorks;
    ImageWriterFactory writer;
    ImageWriterOptionProc options;
    ImageBlockReaderFactory blockReader;
};

} // namespace

void InitializeFormatRegistry()
{
    SFormatTable& table = FormatTable();
    // A second call starts afresh: custom entries registered earlier are gone and indices may
    // change.
    table = SFormatTable{};
    char readersOff[256], writersOff[256];
    ReadLibraryNamedText(readersOff, "TurnedOffFeatures", 0, sizeof readersOff, nullptr);
    ReadLibraryNamedText(writersOff, "TurnedOffFeatures", 1, sizeof writersOff, nullptr);
    const SBuiltInFormat builtIns[] = {
        {"BMP", kBitmapFileType, 0, ".bmp", 120, 0, &CImBitmapFile::New, true, &CExBitmapFile::New, nullptr, nullptr},
        {"TIF", kTiffFileType, 0, ".tif", 126, 0, &CImTiffFile::New, true, &CExTiffFile::New, nullptr, nullptr},
        // '8BIM' is read as Photoshop; writers answer for their main type only.
        {"PSD", kPhotoShopFileType, kPhotoShopAlternate, ".psd", 123, 0, &CImPhotoShopFile::New, true,
         &CExPhotoShopFile::New, &CExPhotoShopFile::OptionName, nullptr},
        {"PNG", kPngFileType, 0, ".png", 130, 0, &CImPNGFile::New, true, nullptr, nullptr, nullptr},
        {"JPG", kJpegFileType, 0, ".jpg", 122, 0, &CImJpegFile::New, true, &CExJpegFile::New, &CExJpegFile::OptionName,
         &CImJpegFile::NewFromBlock},
        {"TGA", kTargaFileType, 0, ".tga", 125, 0, &CImTargaFile::New, true, nullptr, nullptr, nullptr},
        {"PCT", kPictFileType, 0, ".pct", 124, 0, &CImPICTFile::New, true, &CExPICTFile::New, &CExPICTFile::OptionName,
         nullptr},
        // Photo CD: the factory is kept, but the entry never reads, so no look-up finds it.
        {"PCD", FourCharCode('P', 'C', 'D', 'I'), 0, ".pcd", 124, 1, &CImPICTFile::New, false, nullptr, nullptr,
         nullptr},
    };
    for (const SBuiltInFormat& f : builtIns) {
        if (table.count >= kMaxImageFormats)
            break;
        sImageFormatEntry& e = table.entries[table.count];
        // An entry is kept only when a reader or a writer was put in. Otherwise count stays, and
        // the next format takes the same slot, still blank because fillCommon did not run. With
        // "PNG" in the readers' list, that format leaves no entry, as it has no built-in writer.
        bool used = false;
        auto fillCommon = [&] {
            e.types[0] = f.type;
            e.types[1] = f.alternate;
            ExtensionToCode(f.extension, e.extensions[0]);
            ReadLibraryText(e.description, f.list, f.item, sizeof e.description, nullptr);
        };
        if (!IsFeatureTurnedOff(readersOff, f.key) && f.reader) {
            fillCommon();
            e.reader = f.reader;
            e.blockReader = f.blockReader;
            e.readerPresent = f.readerWorks ? 1 : 0;
            used = true;
        }
        if (!IsFeatureTurnedOff(writersOff, f.key) && f.writer) {
            fillCommon();
            e.writer = f.writer;
            e.options = f.options;
            e.writerPresent = 1;
            used = true;
        }
        if (used)
            ++table.count;
    }
    // The media layer's still-image importers follow the built-ins, then the presentation and
    // metafile readers while an entry is free.
    RegisterMediaImporters();
    if (!IsFeatureTurnedOff(readersOff, "PPT") && table.count < kMaxImageFormats) {
        // Without the viewer the entry stays blank but keeps its place.
        table.entries[table.count] = sImageFormatEntry{};
        RegisterPresentationReader(table.entries[table.count]);
        ++table.count;
    }
    if (!IsFeatureTurnedOff(readersOff, "EMF") && table.count < kMaxImageFormats) {
        table.entries[table.count] = sImageFormatEntry{};
        RegisterEmfReader(table.entries[table.count]);
        ++table.count;
    }
    // Runs last because the presentation and metafile registrations are handed their entries
    // directly. Doing it again to custom entries changes nothing.
    for (int32_t i = 0; i < table.count; ++i)
        FormatNormaliseEntry(table.entries[i]);
}

// Appends without looking for an entry of the same type; an earlier one keeps answering look-ups
// that start at 0. A full table gives kErrGeneric and changes nothing.
int32_t CImageGate_InternalRW::InitializeReader_Custom(uint32_t type, uint32_t extensionCode,
                                                       const char* description, ImageReaderFactory factory)
{
    SFormatTable& table = FormatTable();
    if (table.count >= kMaxImageFormats)
        return kErrGeneric;
    sImageFormatEntry& e = table.entries[table.count++];
    e = sImageFormatEntry{};
    e.types[0] = type;
    e.extensions[0] = extensionCode;
    CopyText(description, e.description, sizeof e.description);
    e.reader = factory;
    e.readerPresent = 1;
    FormatNormaliseEntry(e);
    return kNoErr;
}

int32_t CImageGate_InternalRW::InitializeReader_Custom(uint32_t type, const char* extension, const char* description,
                                                       ImageReaderFactory factory)
{
    uint32_t code = 0;
    // The answer is ignored, so an extension without its dot is accepted, and an empty or null one
    // gives code 0, which no look-up matches.
    ExtensionToCode(extension, code);
    return InitializeReader_Custom(type, code, description, factory);
}

// Joins the writer to the entry that already reads the type or, failing that, the extension, so
// the format stays one entry and keeps its reader. For PNG this adds a writer to the built-in
// entry. The first type, the first extension and the description are replaced by the new ones.
// Only when no reader fits is an entry appended.
int32_t CImageGate_InternalRW::InitializeWriter_Custom(uint32_t type, const char* extension, const char* description,
                                                       ImageWriterFactory factory, ImageWriterOptionProc options)
{
    SFormatTable& table = FormatTable();
    uint32_t code = 0;
    ExtensionToCode(extension, code);
    int32_t at = FindReaderByType(type, 0);
    if (at < 0)
        at = FindReaderByExtension(0, code);
    if (at < 0) {
        if (table.count >= kMaxImageFormats)
            return kErrGeneric;
        at = table.count++;
        table.entries[at] = sImageFormatEntry{};
    }
    sImageFormatEntry& e = table.entries[at];
    e.types[0] = type;
    e.extensions[0] = code;
    CopyText(description, e.description, sizeof e.description);
    e.writer = factory;
    e.options = options;
    e.writerPresent = 1;
    FormatNormaliseEntry(e);
    return kNoErr;
}

namespace {

// Switches every entry that agrees by type, extension or description, not just the first. Entries
// without the reader or writer in question are passed over and do not count as found. For writers
// only the first extension counts, as in FindWriterByExtension.
int32_t FormatActivate(uint32_t type, const char* extension, const char* description, uint8_t activate, bool readers)
{
    uint32_t code = 0;
    ExtensionToCode(extension, code);
    bool any = false;
    SFormatTable& table = FormatTable();
    for (int32_t i = 0; i < table.count; ++i) {
        sImageFormatEntry& e = table.entries[i];
        const uint8_t present = readers ? e.readerPresent : e.writerPresent;
        if (!present)
            continue;
        const bool byExtension = readers ? FormatHasExtension(e, code) : (code != 0 && e.extensions[0] == code);
        const size_t own = std::strlen(e.description);
        // The given text may run on past the entry's description, so "Bitmap (*.BMP)" fits an
        // entry described as "Bitmap". The length test keeps a blank description from matching any
        // text.
        const bool byDescription = description && own > 0 && HasPrefixNoCase(e.description, description, int32_t(own));
        if ((type != 0 && FormatHasType(e, type)) || (code != 0 && byExtension) || byDescription) {
            (readers ? e.readerEnabled : e.writerEnabled) = activate ? present : 0;
            any = true;
        }
    }
    return any ? kNoErr : kErrGeneric;
}

} // namespace

int32_t CImageGate_InternalRW::ActivateReaderMenuitem(uint32_t type, const char* extension, const char* description,
                                                      uint8_t activate)
{
    // Both the table and the plug-ins are switched before the results are looked at; a match on
    // either side is success.
    const int32_t own = FormatActivate(type, extension, description, activate, true);
    const int32_t host = LibraryPlugInRegistry().SetFormatReaderMenuItems(type, extension, description, activate != 0);
    return own == kNoErr || host == kNoErr ? int32_t(kNoErr) : int32_t(kErrGeneric);
}

int32_t CImageGate_InternalRW::ActivateWriterMenuitem(uint32_t type, const char* extension, const char* description,
                                                      uint8_t activate)
{
    const int32_t own = FormatActivate(type, extension, description, activate, false);
    const int32_t host = LibraryPlugInRegistry().SetFormatWriterMenuItems(extension, description, activate != 0);
    return own == kNoErr || host == kNoErr ? int32_t(kNoErr) : int32_t(kErrGeneric);
}

namespace {

// As the single-entry switches do: on, each entry's byte becomes its present byte; off, 0.
void FormatActivateAll(uint8_t activate, bool readers)
{
    SFormatTable& table = FormatTable();
    for (int32_t i = 0; i < table.count; ++i) {
        sImageFormatEntry& e = table.entries[i];
        if (readers)
            e.readerEnabled = activate ? e.readerPresent : 0;
        else
            e.writerEnabled = activate ? e.writerPresent : 0;
    }
}

} // namespace

int32_t CImageGate_InternalRW::ActivateAllReaderMenuitems(uint8_t activate)
{
    FormatActivateAll(activate, true);
    // Switching the table cannot fail, so the result is the plug-in registry's alone.
    return LibraryPlugInRegistry().SetAllFormatReaderMenuItems(activate != 0);
}

int32_t CImageGate_InternalRW::ActivateAllWriterMenuitems(uint8_t activate)
{
    FormatActivateAll(activate, false);
    return LibraryPlugInRegistry().SetAllFormatWriterMenuItems(activate != 0);
}

namespace {

void FormatAppendFilters(char* list, int32_t& position, int32_t size, bool readers)
{
    const SFormatTable& table = FormatTable();
    for (int32_t i = 0; i < table.count; ++i) {
        const sImageFormatEntry& e = table.entries[i];
        const bool wanted = readers ? e.readerPresent && e.readerEnabled : e.writerPresent && e.writerEnabled;
        if (!wanted)
            continue;
        char extension[5];
        ExtensionCodeToText(e.extensions[0], extension);
        // Non-zero means the list is full and ends the loop; a duplicate extension answers 0, so
        // the remaining formats still get their turn.
        if (TypeListAddEntry(e.description, extension, list, position, size) != 0)
            return;
    }
}

} // namespace

void AppendReaderFilters(char* list, int32_t& position, int32_t size)
{
    FormatAppendFilters(list, position, size, true);
}

void AppendWriterFilters(char* list, int32_t& position, int32_t size)
{
    FormatAppendFilters(list, position, size, false);
}

// ==== Look-ups ======================================================================================

int32_t FindReaderByType(uint32_t type, int32_t start)
{
    // To find further matches, pass the last index plus one as start. A negative start counts as
    // 0, and one past the end gives -1.
    const SFormatTable& table = FormatTable();
    for (int32_t i = start < 0 ? 0 : start; type != 0 && i < table.count; ++i) {
        if (table.entries[i].readerPresent && FormatHasType(table.entries[i], type))
            return i;
    }
    return -1;
}

int32_t FindWriterByType(uint32_t type, int32_t start)
{
    const SFormatTable& table = FormatTable();
    for (int32_t i = start < 0 ? 0 : start; type != 0 && i < table.count; ++i) {
        // A writer answers for the main type only: '8BIM' reads as PSD but is never written.
        if (table.entries[i].writerPresent && table.entries[i].types[0] == type)
            return i;
    }
    return -1;
}

// start comes first here but second in FindReaderByType; both are integers, so swapped arguments
// still compile. code must be in the stored form, a dot and three lower-case characters, as
// ExtensionToCode makes it.
int32_t FindReaderByExtension(int32_t start, uint32_t code)
{
    const SFormatTable& table = FormatTable();
    for (int32_t i = start < 0 ? 0 : start; code != 0 && i < table.count; ++i) {
        if (table.entries[i].readerPresent && FormatHasExtension(table.entries[i], code))
            return i;
    }
    return -1;
}

int32_t FindWriterByExtension(int32_t start, uint32_t code)
{
    const SFormatTable& table = FormatTable();
    for (int32_t i = start < 0 ? 0 : start; code != 0 && i < table.count; ++i) {
        if (table.entries[i].writerPresent && table.entries[i].extensions[0] == code)
            return i;
    }
    return -1;
}

int32_t CreateReaderForType(const CFileSp& file, uint32_t type, CMemBlock* block, int32_t rowsPerStrip,
                            int32_t largestSize, CImFile*& reader)
{
    reader = nullptr;
    const int32_t at = FindReaderByType(type, 0);
    if (at < 0)
        return kErrInvalidFormat;
    const sImageFormatEntry& e = FormatTable().entries[at];
    CImFile* made = nullptr;
    // A memory block is used only when the format has a block reader, as the built-in JPG has;
    // otherwise the reader is made from the file, even though a block was given.
    if (block && e.blockReader)
        made = e.blockReader(block, rowsPerStrip, largestSize);
    else if (e.reader)
        made = e.reader(file, rowsPerStrip, largestSize);
    else
        return kErrInvalidFormat;
    // reader is set only for a valid object, which then belongs to the caller; an invalid one is
    // deleted here.
    if (!made || !made->IsValid()) {
        delete made;
        return kErrOutOfMemory;
    }
    reader = made;
    return kNoErr;
}

// Null means that no writer answers for the type, which TransferRowsToWriter reports through
// noWriter. The caller owns the result and must still ask IsValid.
CExFile* CreateWriterForType(const CFileSp& file, uint32_t type, int32_t option)
{
    const int32_t at = FindWriterByType(type, 0);
    return at < 0 ? nullptr : FormatTable().entries[at].writer(file, option);
}

namespace {

bool FormatDescriptionBegins(const sImageFormatEntry& e, const char* text)
{
    const int32_t own = TextLength(e.description);
    return own > 0 && HasPrefixNoCase(e.description, text, own);
}

} // namespace

int32_t FindReaderByDescription(int32_t start, const char* text)
{
    const auto& table = FormatTable();
    for (int32_t i = start < 0 ? 0 : start; text && i < table.count; ++i)
        if (table.entries[i].readerPresent && FormatDescriptionBegins(table.entries[i], text))
            return i;
    return -1;
}

// Takes text before start, the reverse of FindReaderByDescription.
int32_t FindWriterByDescription(const char* text, int32_t start)
{
    const auto& table = FormatTable();
    for (int32_t i = start < 0 ? 0 : start; text && i < table.count; ++i)
        if (table.entries[i].writerPresent && FormatDescriptionBegins(table.entries[i], text))
            return i;
    return -1;
}

bool FindWriterEntry(uint32_t type, int32_t& index)
{
    index = FindWriterByType(type, 0);
    return index >= 0;
}

int32_t GetReaderDescription(uint32_t type, char* buffer, int32_t length)
{
    if (buffer && length > 0)
        buffer[0] = 0;
    int32_t at = FindReaderByType(type, 0);
    // The value may also be an extension code: '.bmp' finds its entry this way when no reader has
    // it as a type. With no entry, or one whose description is blank, the question goes to the
    // plug-ins.
    if (at < 0)
        at = FindReaderByExtension(0, type);
    if (at < 0 || !FormatTable().entries[at].description[0]) {
        uint32_t read = 0;
        return LibraryPlugInRegistry().FindFormatPlugInForReading(type, nullptr, buffer, length, read, false)
                   ? int32_t(kNoErr)
                   : int32_t(kErrGeneric);
    }
    CopyText(FormatTable().entries[at].description, buffer, length);
    return kNoErr;
}

// Options are counted from 1, but writer is a table index from 0. name is cleared first and an
// empty name counts as no option, so a failed call leaves an empty text.
uint8_t GetWriterOption(int32_t writer, int32_t option, char* name)
{
    const sImageFormatEntry* e = FormatEntry(writer);
    if (name)
        name[0] = 0;
    if (!e || !e->writerPresent || !e->options || !name || option < 1)
        return 0;
    return e->options(option, name) && name[0] ? 1 : 0;
}

bool HasReaderForType(uint32_t type)
{
    return FindReaderByType(type, 0) >= 0;
}

bool HasReaderForExtensionCode(uint32_t code)
{
    return FindReaderByExtension(0, code) >= 0;
}

bool HasReaderForExtension(const char* dotted)
{
    uint32_t code = 0;
    return ExtensionToCode(dotted, code) && HasReaderForExtensionCode(code);
}

namespace {

// The type a format plug-in whose reader item is on reads for the type or the dotted
// extension; false when none does.
bool FormatPlugInReads(uint32_t type, const char* dotted, uint32_t& read)
{
    read = 0;
    return LibraryPlugInRegistry().FindFormatPlugInForReading(type, dotted, nullptr, 0, read, true);
}

} // namespace

bool CanReadType(uint32_t type)
{
    uint32_t read = 0;
    return HasReaderForType(type) || FormatPlugInReads(type, nullptr, read);
}

bool CanReadExtension(const char* dotted)
{
    uint32_t read = 0;
    return HasReaderForExtension(dotted) || (dotted && dotted[0] == '.' && FormatPlugInReads(0, dotted, read));
}

// The table goes first, so a plug-in cannot take over an extension that a table entry reads. A
// text without a dot is refused.
bool ReaderTypeForExtension(const char* dotted, uint32_t& type)
{
    type = 0;
    uint32_t code = 0;
    if (!ExtensionToCode(dotted, code))
        return false;
    const int32_t at = FindReaderByExtension(0, code);
    if (at >= 0) {
        type = FormatTable().entries[at].types[0];
        return true;
    }
    return FormatPlugInReads(0, dotted, type);
}

uint32_t ReaderTypeForFile(const CFileSp& file)
{
    const char* dot = std::strrchr(file.Path(), '.');
    if (!dot)
        return 0;
    char extension[5];
    // Four characters and the NUL are enough, because ExtensionToCode looks at the dot and three
    // more.
    CopyText(dot, extension, sizeof extension);
    uint32_t type = 0;
    return ReaderTypeForExtension(extension, type) ? type : 0;
}

bool CanWriteType(uint32_t type)
{
    // 0 and 0x3F3F3F3F are refused before the search, so a writer registered under that value is
    // not reported either.
    return type != 0 && type != 0x3F3F3F3F && FindWriterByType(type, 0) >= 0;
}

bool WriterTypeForExtension(const char* dotted, uint32_t& type)
{
    type = 0;
    uint32_t code = 0;
    if (!ExtensionToCode(dotted, code))
        return false;
    const int32_t at = FindWriterByExtension(0, code);
    if (at < 0)
        return false;
    const sImageFormatEntry& e = FormatTable().entries[at];
    // An entry without a type is named by its extension code, so type is never 0 when the answer
    // is true.
    type = e.types[0] != 0 ? e.types[0] : e.extensions[0];
    return true;
}
