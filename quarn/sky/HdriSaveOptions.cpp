#include "quarn/sky/HdriSaveOptions.h"

#include <strings.h>

namespace {

constexpr int32_t kHdriCylinderFileType = 7;

// The pattern of a file type ("*.hdr"), empty when the index names none.
std::string HdriPattern(const SHdriSaveDialogState& dialog, int32_t index)
{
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
    const size_t slash = name.find_last_of('/');
    return slash == std::string::npos ? 0 : slash + 1;
}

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

std::vector<std::string> HdriTypeEntries(int32_t index)
{
    if (index == kHdriCylinderFileType)
        return {"Cylindrical", "Cubical"};
    return {"Light Probe", "Spherical", "Horizontal cross", "Vertical cross"};
}

void HdriSaveDialogReady(SHdriSaveDialogState& dialog, int32_t index, const SHdriSaveOptions* options)
{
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
        const size_t dot = dialog.fileName.find('.', HdriFilePart(dialog.fileName));
        std::string name = dialog.fileName.substr(0, dot);
        dialog.fileName = name + pattern.substr(1);
    }
}

bool HdriSaveOk(SHdriSaveDialogState& dialog, int32_t index, SHdriSaveOptions* options)
{
    if (options) {
        options->formatSelection = dialog.formatSelection;
        options->projectionType = dialog.typeSelection;
        if (index == kHdriCylinderFileType)
            options->projectionType = dialog.typeSelection == 0 ? 1 : dialog.typeSelection == 1 ? 4 : dialog.typeSelection;
    }
    if (dialog.filter.empty() || dialog.fileName.empty())
        return true;
    const std::string extension = HdriPatternExtension(HdriPattern(dialog, index));
    const size_t dot = dialog.fileName.find_last_of('.');
    const bool hasExtension =
        dot != std::string::npos && dot >= HdriFilePart(dialog.fileName) && dot + 1 < dialog.fileName.size();
    if (hasExtension) {
        if (extension.empty() || strcasecmp(dialog.fileName.c_str() + dot + 1, extension.c_str()) == 0)
            return true;
        dialog.fileName = dialog.fileName.substr(0, dot + 1) + extension;
        dialog.beeped = true;
        return false;
    }
    if (!extension.empty()) {
        if (dialog.fileName.back() != '.')
            dialog.fileName += '.';
        dialog.fileName += extension;
    }
    return true;
}
