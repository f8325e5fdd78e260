#pragma once
// ISO 8211 modules written by hand from the standard's layout, for the reader's and the SDTS
// import's tests: a descriptive record of field descriptions and data records of fields, with
// 4-character tags, 3-digit field lengths and 4-digit positions.

#include <cstdio>
#include <string>
#include <vector>

struct IsoFieldText {
    std::string tag;
    std::string text; // the field's bytes, its terminator included
};

// A field description: controls, then name, labels and formats separated by unit terminators.
inline IsoFieldText IsoDesc(const std::string& tag, const std::string& controls, const std::string& name,
                            const std::string& labels = "", const std::string& formats = "")
{
    std::string text = controls + name;
    if (!labels.empty() || !formats.empty())
        text += "\x1f" + labels + "\x1f" + formats;
    return {tag, text + "\x1e"};
}

// One record: leader, directory, field area. Leader identifier 'L' makes a descriptive record.
inline std::string IsoRecord(char id, const std::vector<IsoFieldText>& fields, char level = '2',
                             const char* controlLength = "06")
{
    std::string directory, area;
    for (const IsoFieldText& f : fields) {
        char entry[32];
        std::snprintf(entry, sizeof(entry), "%-4.4s%05zu%04zu", f.tag.c_str(), f.text.size(), area.size());
        directory += entry;
        area += f.text;
    }
    directory += "\x1e";
    const size_t base = 24 + directory.size();
    char leader[32];
    if (id == 'L')
        std::snprintf(leader, sizeof(leader), "%05zu%cLE1 %.2s%05zu ! 5404", base + area.size(), level, controlLength,
                      base);
    else
        std::snprintf(leader, sizeof(leader), "%05zu %c     %05zu   5404", base + area.size(), id, base);
    return std::string(leader, 24) + directory + area;
}

// A data field of subfield values, each ended by a unit terminator, the last by a field terminator.
inline IsoFieldText IsoValues(const std::string& tag, const std::vector<std::string>& values)
{
    std::string text;
    for (size_t i = 0; i < values.size(); ++i)
        text += values[i] + (i + 1 < values.size() ? "\x1f" : "");
    return {tag, text + "\x1e"};
}

inline IsoFieldText IsoRecordId(int n) { return IsoValues("0001", {std::to_string(n)}); }

inline IsoFieldText IsoControlField(const std::string& title) { return {"0000", "0000;&" + title + "\x1e"}; }
inline IsoFieldText IsoIdDesc() { return IsoDesc("0001", "0100;&", "DDF RECORD IDENTIFIER"); }

inline void IsoWriteFile(const std::string& path, const std::string& bytes)
{
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
}
