#pragma once
// The format registry: the library's one table of image file formats, with each format's
// type codes, extensions, description and the factories of its reader and writer. Loading
// picks a reader through it, saving a writer, and the dialogs list its formats.
//
// An extension code is a dot and the extension's first three characters, lower case, read as a
// four-character code (".bmp" is the code of the bytes '.', 'b', 'm', 'p').
//
// The built-in formats are registered by InitializeFormatRegistry, each under a three-letter
// key that the data file's "TurnedOffFeatures" list can turn off (item 0 readers, item 1
// writers): BMP, TIF, PSD, PNG, JPG, TGA, and the Photo CD entry, which no look-up ever finds.

#include <cstdint>

#include "fulcrum/core/BaseRecord.h"

class CExFile;
class CFileSp;
class CImFile;
class CMemBlock;

using ImageReaderFactory = CImFile* (*)(const CFileSp& file, int32_t rowsPerStrip, int32_t largestSize);
using ImageBlockReaderFactory = CImFile* (*)(CMemBlock* block, int32_t rowsPerStrip, int32_t largestSize);
using ImageWriterFactory = CExFile* (*)(const CFileSp& file, int32_t option);
// Names option 1, 2, 3 ... of a writer into a 256-byte buffer; 0 past the last one.
using ImageWriterOptionProc = uint8_t (*)(int32_t option, char* name);

struct sImageFormatEntry {
    uint32_t types[4] = {};      // main type, then alternates while non-zero
    uint32_t extensions[4] = {}; // extension codes
    char description[64] = {};
    uint8_t readerPresent = 0;
    uint8_t readerEnabled = 1;
    ImageReaderFactory reader = nullptr;
    ImageBlockReaderFactory blockReader = nullptr;
    uint8_t writerPresent = 0;
    uint8_t writerEnabled = 1;
    ImageWriterOptionProc options = nullptr;
    ImageWriterFactory writer = nullptr;
};

constexpr int32_t kMaxImageFormats = 50;

class CImageGate_InternalRW : public CBaseObject {
public:
    // Appends a reader entry: 0; 1 when the table is full.
    static int32_t InitializeReader_Custom(uint32_t type, uint32_t extensionCode, const char* description,
                                           ImageReaderFactory factory);
    static int32_t InitializeReader_Custom(uint32_t type, const char* extension, const char* description,
                                           ImageReaderFactory factory);
    // Adds the writer to the entry reading the type (or else the extension), overwriting its
    // main type, extension and description; else appends a writer-only entry (1 when full).
    static int32_t InitializeWriter_Custom(uint32_t type, const char* extension, const char* description,
                                           ImageWriterFactory factory, ImageWriterOptionProc options);
    // Sets the enabled byte of matching reader (writer) entries, then the plug-in host's
    // matching format items: 0 when any entry or item matched, else 1.
    static int32_t ActivateReaderMenuitem(uint32_t type, const char* extension, const char* description,
                                          uint8_t activate);
    static int32_t ActivateWriterMenuitem(uint32_t type, const char* extension, const char* description,
                                          uint8_t activate);
    // Every entry's reader (writer) enabled byte: its present byte with activate, else 0. The
    // plug-in host's format items follow; its answer is the result.
    static int32_t ActivateAllReaderMenuitems(uint8_t activate);
    static int32_t ActivateAllWriterMenuitems(uint8_t activate);
};

// ".JPG", "jpg" and "JpG" give one code; the answer says whether the text began with a dot.
bool ExtensionToCode(const char* text, uint32_t& code);
// The dotted extension of a file name: from the last dot of its last path component when three
// or four characters follow it (".tif", ".tiff"), else null.
const char* FileNameExtension(const char* name);
void ExtensionCodeToText(uint32_t code, char* text); // 5 bytes
// A dotted code in either byte order, or three characters and a NUL or blank in either order,
// as the lower-case dotted code; 0 for any other shape.
uint32_t NormalizeExtensionCode(uint32_t code);
// Whether a word of the list (runs of characters from 'A' up) begins the key: "BM" turns off
// "BMP", "P" every key beginning with P.
bool IsFeatureTurnedOff(const char* list, const char* key);

void InitializeFormatRegistry();
int32_t FormatCount();
// Adds the description and main extension of every present and enabled reader (writer), in
// table order, to a file-type list; stops at the first that no longer fits.
void AppendReaderFilters(char* list, int32_t& position, int32_t size);
void AppendWriterFilters(char* list, int32_t& position, int32_t size);
const sImageFormatEntry* FormatEntry(int32_t index);

// The reader of the first entry reading the type (from the block when one is given and the
// entry reads blocks): 0; 2 when none can; 9 when none was made or it is not valid.
[[nodiscard]] int32_t CreateReaderForType(const CFileSp& file, uint32_t type, CMemBlock* block, int32_t rowsPerStrip,
                                          int32_t largestSize, CImFile*& reader);
// The writer of the first entry writing the type; null for none.
CExFile* CreateWriterForType(const CFileSp& file, uint32_t type, int32_t option);
// The next reader (writer) from start whose description, over its own length and in any
// case, begins the text, or -1.
int32_t FindReaderByDescription(int32_t start, const char* text);
int32_t FindWriterByDescription(const char* text, int32_t start = 0);
// The first writer of the main type (alternates not tested): true with its index.
bool FindWriterEntry(uint32_t type, int32_t& index);
// The description of the first entry reading the type, else of the first whose extensions hold
// it as a code, into length bytes: 0. Without one (or with an empty one) a format plug-in that
// reads the type gives its name: 0, or 1 when none does.
int32_t GetReaderDescription(uint32_t type, char* buffer, int32_t length);
// The name of the writer's option (from 1) into a 256-byte buffer: 1, or 0 when it has none.
uint8_t GetWriterOption(int32_t writer, int32_t option, char* name);
int32_t FindReaderByType(uint32_t type, int32_t start);
int32_t FindWriterByType(uint32_t type, int32_t start);
int32_t FindReaderByExtension(int32_t start, uint32_t code);
int32_t FindWriterByExtension(int32_t start, uint32_t code);
bool HasReaderForType(uint32_t type);
bool HasReaderForExtensionCode(uint32_t code);
bool HasReaderForExtension(const char* dotted);
// As the table answers, else as a format plug-in whose reader item is on answers.
bool CanReadType(uint32_t type);
bool CanReadExtension(const char* dotted);
bool ReaderTypeForExtension(const char* dotted, uint32_t& type);
// The reader type of the file's extension (its last dot and at most three characters); 0.
uint32_t ReaderTypeForFile(const CFileSp& file);
bool CanWriteType(uint32_t type);
bool WriterTypeForExtension(const char* dotted, uint32_t& type);
