/*
 * Answers requests for the plug-in's texts by number: LoadLwString passes its fixed table on to
 * the shared LoadPlugInString with the caller's buffer and size.
 */
#include "plugins/lwobloader/LwStrings.h"

#include "plugins/common/ImportPlugInFrame.h"

namespace {

const SPlugInString kLwStrings[] = {
    {1, "LightWave Object Files (*.lwo)"},
    {2, ".lwo"},
    {3, "LightWave Import"},
    {4, "LightWave File"},
    {5, "Opening file"},
    {6, "Loading vertexes"},
    {7, "Loading polygons"},
    {8, "LightWave Scene Files (*.lws)"},
    {9, ".lws"},
    {10, "LightWave File"},
    {11, "Smoothing polygons"},
    {12, "Warning: Cannot find %s!  Please find this file..."},
    {13, "Find %s"},
};

} // namespace

bool LoadLwString(int32_t number, char* dst, size_t size)
{
    // The entry count follows from the table's size.
    return LoadPlugInString(kLwStrings, sizeof(kLwStrings) / sizeof(kLwStrings[0]), number, dst, size);
}
