#pragma once
// What every object import plug-in shares around its entry point: the language support and the
// numeric locale held from init to terminate, the string table looked up by number, and the
// version answer. A plug-in's entry calls these from its selectors.

#include <cstddef>
#include <cstdint>

#include "quarn/files/PluginAbi.h"

// One text of a plug-in's string table.
struct SPlugInString {
    int32_t number;
    const char* text;
};

// The host's language code as the last kPlugInit gave it (0 European, 1 Kanji, 2 Chinese).
extern int32_t gPlugInLanguage;

// kPlugInit: starts the language support (once per process), takes the host's language from
// word 0 of a present record and answers the interface version, and puts the numeric category
// of the C runtime to "C". Always 0.
int32_t ImportPlugInInit(PluginVersionRecord* record);
// kPlugTerminate: gives the numeric category back as it was before the matching init. Always 0.
int32_t ImportPlugInTerminate();

// Copies text `number` of the table into dst (size bytes, always terminated). False, with dst
// empty, when the table has no such text.
bool LoadPlugInString(const SPlugInString* table, size_t count, int32_t number, char* dst, size_t size);

// Converts a text from the system's encoding into the program's. Both are UTF-8 here, so this
// copies (dst may equal src), cut to size bytes and terminated.
void PlugInConvertFromSys(char* dst, size_t size, const char* src);

// An import plug-in of one file type: texts 1 (description), 4 (type name), 2 (extension) and 3
// (the plug-in's name) of its string table, its probe and its import.
struct SImportPlugInFormat {
    const SPlugInString* strings;
    size_t stringCount;
    bool (*probe)(const char* path);
    int32_t probeNo; // the probe's answer for a file of another type
    int32_t (*import)(const PluginHostTable* host, const char* path);
};

// The entry's selectors for such a plug-in: init and terminate, one format (type 0 only; another
// type number leaves the record untouched), the name, the probe (the type index is not written),
// clearing the extension and the import of the record's path; 0 for any other selector.
int32_t SingleFormatImportEntry(const SImportPlugInFormat& format, uint32_t selector, PluginHostTable* host,
                                void* data);
// What the selectors every import plug-in answers alike need to know of it.
struct SImportPlugInDescription {
    const int (*formats)[3]; // per file type: string numbers of description, type name, extension
    int32_t formatCount;
    int32_t nameString;      // the plug-in's name
    bool (*loadString)(int32_t number, char* dst, size_t size); // null: from strings
    const SPlugInString* strings = nullptr;
    size_t stringCount = 0;
};

// Answers kPlugInit, kPlugTerminate, kPlugCountFormats, kPlugGetFormat (a file type outside the
// list leaves the record alone), kPlugGetName, kPlugClearExtension and every selector an import
// plug-in does not answer (0). False for kPlugProbeFile and kPlugImport, the plug-in's own.
bool AnswerCommonImportSelector(uint32_t selector, void* record, const SImportPlugInDescription& plugIn, int32_t& answer);
