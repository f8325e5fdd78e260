// The web links of the help menu: the links file read at start-up, the default link and the
// links' items of the menu.

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fulcrum/core/File.h"
#include "fulcrum/core/FileSp.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/ui/Menu.h"
#include "quarn/palettes/PaletteManager.h"

namespace {

// The menu keeps its own items before the links.
constexpr uint32_t kWebLinksMenuOwnItems = 4;

} // namespace

void CWebLinks::SetDefaultLink(const char* name, const char* address)
{
    std::snprintf(default_.name, sizeof default_.name, "%s", name ? name : "");
    std::snprintf(default_.address, sizeof default_.address, "%s", address ? address : "");
    SetHome(default_.address);
}

int32_t ReadLinksFile(CWebLinks& links, const CFileSp& file)
{
    CFile probe(file);
    if (const int32_t missing = probe.Exists(); missing != kNoErr)
        return missing;
    std::ifstream in(file.Path(), std::ios::binary);
    if (!in)
        return kErrPermission;
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const int32_t readError = in.bad() ? int32_t(kErrDamagedMedia) : int32_t(kNoErr);
    // The text cut at its double quotes: outside, quoted, outside, quoted, ...
    std::vector<std::string> pieces(1);
    for (char c : text) {
        if (c == '"')
            pieces.emplace_back();
        else
            pieces.back() += c;
    }
    std::string name;
    bool expectName = true;
    // A quoted text is closed only when a piece follows it.
    for (size_t i = 1; i + 1 < pieces.size(); i += 2) {
        const std::string& quoted = pieces[i];
        const std::string& after = pieces[i + 1];
        if (expectName) {
            if (after.find(',') == std::string::npos)
                return kErrDamagedData;
            name = quoted;
            expectName = false;
            continue;
        }
        if (after.find_first_of("\r\n") == std::string::npos)
            return kErrDamagedData;
        if (const int32_t err = links.AddLink(CWebLinks::MakeLink(name.c_str(), quoted.c_str())))
            return err;
        expectName = true;
    }
    return readError;
}

int32_t BuildLinksMenu(CWebLinks& links, CMenu& menu)
{
    if (menu.Used() > kWebLinksMenuOwnItems)
        menu.Remove(kWebLinksMenuOwnItems, menu.Used() - kWebLinksMenuOwnItems);
    for (uint32_t i = 0; i < links.Count(); ++i) {
        const CWebLinks::SWebLink* link = links.Link(i);
        const bool separator = std::string(link->name) == "-" && std::string(link->address) == "-";
        const char code[5] = {'l', 'k', char('0' + i / 10), char('0' + i % 10), 0};
        const CMenuItem item(separator ? "-" : link->name, separator ? 0 : int32_t(MenuCode(code)),
                             separator ? CMenuItem::kSeparator : 0);
        if (!menu.AppendItem(item))
            return kErrOutOfMemory;
    }
    return kNoErr;
}
