/*
 * Takes a text held in memory through the importer's stages: VrmlMemoryFile makes it a stream,
 * VrmlTokens lists what the scanner finds in it, VrmlParsed builds the tree, and VrmlConvertText
 * walks that tree into an SVrmlHost. Each stage reads from the one before it, so the earlier
 * objects have to outlive the later ones. For code that needs real files, VrmlTempFolder writes
 * them to disk.
 */
#pragma once
// Shared pieces of the VRML importer's tests: scanning and parsing texts held in memory,
// converting them through the recording host, and files in a temporary folder.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "plugins/vrmlloader/VrmlConverter.h"
#include "plugins/vrmlloader/VrmlParser.h"
#include "plugins/vrmlloader/VrmlScanner.h"
#include "plugins/vrmlloader/tests/VrmlHost.h"

// A text as a C stream.
struct VrmlMemoryFile {
    explicit VrmlMemoryFile(const std::string& text) : bytes(text)
    {
        // fmemopen reads from the buffer it is given, hence the struct's own copy of the text. It
        // may refuse a length of 0, so an empty text becomes an empty temporary file.
        file = bytes.empty() ? std::tmpfile() : fmemopen(bytes.data(), bytes.size(), "rb");
    }
    ~VrmlMemoryFile()
    {
        // Opening can fail and leave file null, which fclose does not accept.
        if (file)
            std::fclose(file);
    }
    std::string bytes;
    FILE* file = nullptr;
};

// Tokens as "kind value" texts, up to and including the end.
inline std::vector<std::string> VrmlTokens(const std::string& text)
{
    VrmlMemoryFile memory(text);
    CVrmlScanner scanner(memory.file);
    std::vector<std::string> out;
    // A scanner that never reports the end gives a list of 1000 entries without "end", so the
    // comparison fails instead of the test hanging.
    for (int guard = 0; guard < 1000; ++guard) {
        const SVrmlToken t = scanner.Next();
        std::ostringstream s;
        switch (t.type) {
        case EVrmlToken::End: s << "end"; break;
        case EVrmlToken::NodeStart: s << "node " << VrmlNodeKeyword(t.index); break;
        case EVrmlToken::Field: s << "field " << VrmlFieldKeyword(t.index); break;
        case EVrmlToken::Value: s << "value " << VrmlValueKeyword(t.index); break;
        case EVrmlToken::Def: s << "DEF"; break;
        case EVrmlToken::Use: s << "USE"; break;
        // Names, numbers and strings are read from the scanner itself, before the next call to
        // Next() moves it on.
        case EVrmlToken::NAME: s << "name " << scanner.Text(); break;
        case EVrmlToken::INTEGER: s << "int " << scanner.Integer(); break;
        case EVrmlToken::FLOAT: s << "float " << scanner.Float(); break;
        case EVrmlToken::STRING: s << "string " << scanner.Text(); break;
        case EVrmlToken::SKIPPED_NODE: s << "skipped"; break;
        case EVrmlToken::FIELD_DECLARATIONS: s << "fields"; break;
        case EVrmlToken::OpenBrace: s << "{"; break;
        case EVrmlToken::CloseBrace: s << "}"; break;
        case EVrmlToken::Comma: s << ","; break;
        case EVrmlToken::OpenBracket: s << "["; break;
        case EVrmlToken::CloseBracket: s << "]"; break;
        }
        out.push_back(s.str());
        if (t.type == EVrmlToken::End)
            break;
    }
    return out;
}

// A text parsed into its tree.
struct VrmlParsed {
    explicit VrmlParsed(const std::string& text) : memory(text), scanner(memory.file), parser(scanner)
    {
        ok = parser.Parse();
    }
    // Never null, so it can be streamed into a test message.
    const char* Reason() const { return parser.Reason() ? parser.Reason() : ""; }
    node_header* Root() const { return parser.Root(); }

    // Members are built in declaration order: the scanner needs the open stream and the parser
    // needs the scanner.
    VrmlMemoryFile memory;
    CVrmlScanner scanner;
    CVrmlParser parser;
    bool ok = false;
};

// The text parsed and converted through the host: the conversion's result.
inline int32_t VrmlConvertText(SVrmlHost& host, const std::string& text, bool shift = false)
{
    VrmlParsed parsed(text);
    // Does not stop on a failed parse: the conversion still runs with whatever Root() returns.
    EXPECT_TRUE(parsed.ok) << parsed.Reason() << "\n" << text;
    SVrmlTexts texts;
    std::snprintf(texts.converting, sizeof(texts.converting), "Converting objects");
    // snprintf turns each %%d into %d, so the stored text is itself a format that takes two
    // numbers.
    std::snprintf(texts.smoothing, sizeof(texts.smoothing), "Smoothing object %%d of %%d");
    std::snprintf(texts.group, sizeof(texts.group), "VRML Group");
    VrmlConverter converter(&host.table, parsed.parser.NodeCount(), texts);
    return converter.Convert(parsed.Root(), shift);
}

// A folder of its own for a test's files, removed with everything in it.
struct VrmlTempFolder {
    VrmlTempFolder()
    {
        // A writable array, because mkdtemp replaces the six X characters in place.
        char pattern[] = "/tmp/vrmltestXXXXXX";
        path = mkdtemp(pattern) ? pattern : "/tmp";
    }
    ~VrmlTempFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    std::string Write(const std::string& name, const std::string& content) const
    {
        const std::string file = path + "/" + name;
        // The temporary stream is closed at the end of this statement, so the content is written
        // out before the path is returned.
        std::ofstream(file, std::ios::binary) << content;
        return file;
    }
    std::string path;
};

// Null if there is none. The pointer goes into host.objects and does not survive the making of
// further objects.
inline const SVrmlObject* VrmlFirstOfType(const SVrmlHost& host, int32_t type)
{
    for (const auto& o : host.objects)
        if (o.type == type && !o.deleted)
            return &o;
    return nullptr;
}
