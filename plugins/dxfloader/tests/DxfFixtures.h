#pragma once
// Drawings for the DXF tests, written as other programs write them: group codes right-aligned in
// three columns, values on their own lines, CR LF or LF line ends; and a temporary folder for them.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "plugins/common/tests/RecordingHost.h"
#include "plugins/dxfloader/DxfImport.h"

// Pairs of a group code and a value.
struct DxfText {
    std::string text;
    std::string eol = "\n";

    DxfText& operator()(int code, const std::string& value)
    {
        char c[16];
        std::snprintf(c, sizeof(c), "%3d", code);
        text += c + eol + value + eol;
        return *this;
    }
    DxfText& operator()(int code, double value)
    {
        char v[64];
        std::snprintf(v, sizeof(v), "%.6f", value);
        return (*this)(code, std::string(v));
    }
    DxfText& Point(int first, double x, double y, double z)
    {
        return (*this)(first, x)(first + 10, y)(first + 20, z);
    }
    DxfText& Begin(const char* section) { return (*this)(0, "SECTION")(2, section); }
    DxfText& End() { return (*this)(0, "ENDSEC"); }
    DxfText& Eof() { return (*this)(0, "EOF"); }
    // A 3DFACE of three or four corners on a layer, with a colour unless 256.
    DxfText& Face(const char* layer, std::initializer_list<std::array<double, 3>> corners, int colour = 256)
    {
        (*this)(0, "3DFACE")(8, layer);
        if (colour != 256)
            (*this)(62, std::to_string(colour));
        int i = 0;
        for (const auto& c : corners)
            Point(10 + i++, c[0], c[1], c[2]);
        if (corners.size() == 3)
            Point(13, corners.begin()[2][0], corners.begin()[2][1], corners.begin()[2][2]);
        return *this;
    }
};

class DxfTempFolder {
public:
    DxfTempFolder()
    {
        char pattern[] = "/tmp/dxftest.XXXXXX";
        const char* made = mkdtemp(pattern);
        path_ = made ? made : "/tmp";
    }
    ~DxfTempFolder() { std::system(("rm -rf '" + path_ + "'").c_str()); }
    DxfTempFolder(const DxfTempFolder&) = delete;
    DxfTempFolder& operator=(const DxfTempFolder&) = delete;

    std::string Write(const std::string& name, const std::string& content) const
    {
        const std::string file = path_ + "/" + name;
        std::ofstream(file, std::ios::binary) << content;
        return file;
    }
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

// Imports text as a drawing file of the folder.
inline int32_t DxfImportText(SRecordingHost& host, const DxfTempFolder& folder, const std::string& text,
                             const char* name = "drawing.dxf")
{
    return ImportDxfFile(&host.table, folder.Write(name, text).c_str());
}
