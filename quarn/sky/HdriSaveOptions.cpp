/*
 * Drives the format and projection choices of a save dialog and keeps the typed file name in line
 * with the selected file type. For each dialog event the hook copies the page into an
 * SHdriSaveDialogState, lets one handler change that state, and copies it back, so the handlers
 * never touch the page. The user's choices go into a record behind the hook's data pointer when OK
 * is pressed. RunHdriSaveDialog points the hook at a local copy of that record and passes it on to
 * the caller once the dialog ends as Chosen.
 */
#include "quarn/sky/HdriSaveOptions.h"

#include <strings.h>

namespace {

constexpr int32_t kHdriCylinderFileType = 7;

// The pattern of a file type ("*.hdr"), empty when the index names none.
std::string HdriPattern(const SHdriSaveDialogState& dialog, int32_t index)
{
    // File type indexes count from 1, so 0 and anything past the list give an empty pattern, which
    // callers treat as no extension to enforce.
    if (index < 1 || size_t(index) > dialog.filter.size())
        return std::string();
    return dialog.filter[size_t(index) - 1].second;
}

// The pattern's extension ("hdr"), empty for none or a wildcard.
std::string HdriPatternExtension(const std::string& pattern)
{
    return pattern.size() > 2 && pattern[2] != '*' ? pattern.substr(2) : std::string();
}

// Where the name's file part starts.
size_t HdriFilePart(const std::string& name)
{
    // Looking for dots from here on keeps one in a folder name, as in "sky.v2/dawn", from passing
    // as the start of an extension.
    const size_t slash = name.find_last_of('/');
    return slash == std::string::npos ? 0 : slash + 1;
}

// Both selections go back to the first entry, since a position in the old list may mean something
// else or not exist in the new one. Without withType the Type list and its selection stay as they
// are.
void HdriFillCombos(SHdriSaveDialogState& dialog, int32_t index, bool withType)
{
    dialog.formatEntries = HdriFormatEntries(index);
    dialog.formatSelection = 0;
    if (withType) {
        dialog.typeEntries = HdriTypeEntries(index);
        dialog.typeSelection = 0;
    }
}

} // namespace

// The position alone does not tell the bit depth: entry 0 means 96 bits for file types 2 and 4 but
// 24 bits for the others. A stored formatSelection has to be read together with the file type.
std::vector<std::string> HdriFormatEntries(int32_t index)
{
    switch (index) {
    case 2:
    case 4: return {"96 Bits Per Pixel"};
    case 6: return {"24 Bits Per Pixel", "48 Bits Per Pixel"};
    case 8: return {"24 Bits Per Pixel", "48 Bits Per Pixel", "96 Bits Per Pixel"};
    default: return {"24 Bits Per Pixel"};
    }
}

// The order matters, because HdriSaveOk turns the selected position into the projection type. For
// the four-entry list the position is the type itself; the two-entry list is translated there.
std::vector<std::string> HdriTypeEntries(int32_t index)
{
    if (index == kHdriCylinderFileType)
        return {"Cylindrical", "Cubical"};
    return {"Light Probe", "Spherical", "Horizontal cross", "Vertical cross"};
}

void HdriSaveDialogReady(SHdriSaveDialogState& dialog, int32_t index, const SHdriSaveOptions* options)
{
    // No record counts as allowed. When a projection is not allowed, the Type list is left
    // unfilled as well as disabled.
    const bool typeAllowed = !options || options->projectionAllowed != 0;
    HdriFillCombos(dialog, index, typeAllowed);
    dialog.typeEnabled = typeAllowed;
}

void HdriSaveFileTypeChanged(SHdriSaveDialogState& dialog, int32_t index)
{
    if (dialog.filter.empty())
        return;
    HdriFillCombos(dialog, index, true);
    if (dialog.fileName.empty())
        return;
    const std::string pattern = HdriPattern(dialog, index);
    if (pattern.size() > 2 && pattern[2] != '*') {
        // Cuts at the first dot of the file part: "sky/dawn.old.hdr" with the pattern "*.pfm"
        // becomes "sky/dawn.pfm". A name without a dot is kept whole, as substr then runs to the
        // end.
        const size_t dot = dialog.fileName.find('.', HdriFilePart(dialog.fileName));
        std::string name = dialog.fileName.substr(0, dot);
        dialog.fileName = name + pattern.substr(1);
    }
}

bool HdriSaveOk(SHdriSaveDialogState& dialog, int32_t index, SHdriSaveOptions* options)
{
    // The choices are stored before the name is checked, so a refused OK has already written them;
    // the next OK writes them again.
    if (options) {
        options->formatSelection = dialog.formatSelection;
        options->projectionType = dialog.typeSelection;
        // The cylinder file type lists two projections, whose positions 0 and 1 stand for the
        // types 1 and 4.
        if (index == kHdriCylinderFileType)
            options->projectionType = dialog.typeSelection == 0 ? 1 : dialog.typeSelection == 1 ? 4 : dialog.typeSelection;
    }
    if (dialog.filter.empty() || dialog.fileName.empty())
        return true;
    const std::string extension = HdriPatternExtension(HdriPattern(dialog, index));
    const size_t dot = dialog.fileName.find_last_of('.');
    // A dot in the folder part or at the very end of the name does not count as an extension.
    const bool hasExtension =
        dot != std::string::npos && dot >= HdriFilePart(dialog.fileName) && dot + 1 < dialog.fileName.size();
    if (hasExtension) {
        // The comparison ignores case, so "dawn.HDR" passes for "*.hdr". With a wildcard pattern
        // any extension passes.
        if (extension.empty() || strcasecmp(dialog.fileName.c_str() + dot + 1, extension.c_str()) == 0)
            return true;
        // "dawn.png" under "*.hdr" becomes "dawn.hdr" and is refused once; the next OK finds the
        // extension matching and accepts it.
        dialog.fileName = dialog.fileName.substr(0, dot + 1) + extension;
        dialog.beeped = true;
        return false;
    }
    if (!extension.empty()) {
        // A name typed with a trailing dot gets just the extension, so "dawn." becomes "dawn.hdr"
        // and not "dawn..hdr".
        if (dialog.fileName.back() != '.')
            dialog.fileName += '.';
        dialog.fileName += extension;
    }
    return true;
}

std::vector<std::pair<std::string, std::string>> HdriFilterPairs(const char* filter)
{
    std::vector<std::pair<std::string, std::string>> pairs;
    if (!filter)
        return pairs;
    // The list ends with an empty description; a pair without a pattern ends it too, as its
    // zero is the list's last.
    for (const char* at = filter; *at;) {
        std::string description = at;
        at += description.size() + 1;
        std::string pattern = at;
        if (pattern.empty())
            break;
        // The step past the pattern and its zero needs the size before the string is moved from on
        // the next line.
        at += pattern.size() + 1;
        pairs.emplace_back(std::move(description), std::move(pattern));
    }
    return pairs;
}

namespace {

SHdriSaveDialogState HdriDialogFromPage(const platform::FileDialogHookPage& page)
{
    SHdriSaveDialogState dialog;
    dialog.filter = HdriFilterPairs(page.filter);
    dialog.formatEntries = page.format.entries;
    dialog.formatSelection = page.format.selection;
    dialog.typeEntries = page.type.entries;
    dialog.typeSelection = page.type.selection;
    dialog.typeEnabled = page.type.enabled;
    dialog.fileName = page.name;
    return dialog;
}

void HdriDialogToPage(const SHdriSaveDialogState& dialog, platform::FileDialogHookPage& page)
{
    page.format.entries = dialog.formatEntries;
    page.format.selection = dialog.formatSelection;
    page.type.entries = dialog.typeEntries;
    page.type.selection = dialog.typeSelection;
    page.type.enabled = dialog.typeEnabled;
    page.name = dialog.fileName;
    // Combined with the page's own flag, so a beep already requested there is not lost.
    page.beep = page.beep || dialog.beeped;
}

} // namespace

uint32_t HdriSaveOptionsHook(void* data, platform::FileDialogHookEvent event, platform::FileDialogHookPage& page)
{
    auto* options = static_cast<SHdriSaveOptions*>(data);
    SHdriSaveDialogState dialog = HdriDialogFromPage(page);
    uint32_t answer = 0;
    switch (event) {
    case platform::FileDialogHookEvent::Ready:
        HdriSaveDialogReady(dialog, page.filterIndex, options);
        answer = 1;
        break;
    case platform::FileDialogHookEvent::FilterChanged:
        HdriSaveFileTypeChanged(dialog, page.filterIndex);
        break;
    case platform::FileDialogHookEvent::Ok: {
        // Kept for comparison, since HdriSaveOk may append an extension and still accept: "dawn"
        // turned into "dawn.hdr" answers 1 with the page not refused.
        const std::string typed = dialog.fileName;
        page.refused = !HdriSaveOk(dialog, page.filterIndex, options);
        // A refused name and an extended one both answer 1; only the refused one keeps the
        // dialog open.
        answer = page.refused || dialog.fileName != typed ? 1 : 0;
        break;
    }
    }
    HdriDialogToPage(dialog, page);
    return answer;
}

platform::FileDialogAnswer RunHdriSaveDialog(const char* filter, const char* title, const char* initialFolder,
                                             char* path, uint32_t pathSize, int32_t& filterIndex,
                                             SHdriSaveOptions* options)
{
    platform::FileDialogRequest request{};
    request.kind = platform::FileDialogKind::Save;
    request.filter = filter;
    request.title = title ? title : "";
    request.initialFolder = initialFolder ? initialFolder : "";
    request.path = path;
    request.pathSize = pathSize;
    request.filterIndex = filterIndex;
    // The choices reach the caller's record only when the dialog is answered.
    SHdriSaveOptions chosen = options ? *options : SHdriSaveOptions{};
    request.hook = &HdriSaveOptionsHook;
    // The hook gets null when the caller has no record. Otherwise it writes to the local copy,
    // which is valid only until this function returns.
    request.hookData = options ? &chosen : nullptr;
    const platform::FileDialogAnswer answer = platform::RunFileDialog(request);
    if (answer == platform::FileDialogAnswer::Chosen) {
        filterIndex = request.filterIndex;
        if (options)
            *options = chosen;
    }
    return answer;
}
