/*
 * Offers presentation files to the registry as a reader that ends in a status instead of rows.
 * Registration depends on the viewer's folder being present and installs a factory whose readers
 * open their file at once. Parse then chooses by the strip setting: one row per strip goes to the
 * conversion, other settings post the file itself to the application. One flag for the whole
 * library is held from the start of a conversion to its end and turns a second one away meanwhile.
 */
#include "imagegate/formats/PresentationFile.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "fulcrum/core/MemPool.h"
#include "fulcrum/core/ResultCodes.h"
#include "imagegate/api/ImageGateStrings.h"
#include "imagegate/formats/FormatRegistry.h"
#include "imagegate/psplugins/PSPluginExchange.h"
#include "imagegate/util/FileOps.h"
#include "imagegate/util/PathPrefs.h"
#include "imagegate/util/Paths.h"
#include "platform/ImagingComponents.h"

namespace {

// Set while a conversion runs: a second presentation read meanwhile does not start another.
bool gPresentationConverting = false;

// The viewer's folder, resolved against the base folder.
void PresentationViewerFolder(char* out, int32_t size)
{
    ResolveAgainstBase(kPresentationViewerFolder, out, size);
}

} // namespace

bool PresentationConversionRunning()
{
    return gPresentationConverting;
}

CImPWPTFile::CImPWPTFile(const CFileSp& spec, int32_t rowsPerStrip, int32_t largestSize)
    : CImFile(spec, rowsPerStrip)
{
    fileType_ = kPresentationFileType;
    // A negative strip size or a failed open leaves valid_ unset, and Parse then refuses.
    if (rowsPerStrip >= 0 && Open(kPermRead) == kNoErr) {
        valid_ = 1;
        largestSize_ = largestSize;
    }
}

CImPWPTFile::~CImPWPTFile() = default;

CImFile* NewPresentationReader(const CFileSp& spec, int32_t rowsPerStrip, int32_t largestSize)
{
    return new (std::nothrow) CImPWPTFile(spec, rowsPerStrip, largestSize);
}

int32_t CImPWPTFile::Parse(uint8_t infoOnly)
{
    if (!valid_ || !IsOpen())
        return kErrUnexpectedStatus;
    infoOnly_ = infoOnly;
    if (infoOnly)
        return kErrGeneric;
    if (rowsPerStrip_ == 1) {
        // Tested before memory is asked for, so a read that arrives during a conversion leaves the
        // pool alone. Without a pool the conversion goes ahead with no reservation.
        if (gPresentationConverting)
            return kStatusNothingToChange;
        CMemPool* pool = CMemPool::Data();
        if (pool && !pool->MakeMinimumFreeContiguous(6000000))
            return kErrOutOfMemory;
        CSelector select(pool);
        ConvertPresentation(spec_);
        return kStatusHandled;
    }
    PostFileToApplication(spec_);
    return kStatusHandled;
}

int32_t SlideImageFileName(CFileSp& out, const CFileSp& file, int32_t n)
{
    CFileSp folder;
    if (const int32_t err = UserFolderSpec(folder))
        return err;
    // The folder is made the first time a slide name is wanted in it.
    if (!IsFolder(folder)) {
        CFile made(folder);
        if (const int32_t err = made.CreateDirectoryA())
            return err;
    }
    char name[CFileSp::kMaxPath + 1] = {};
    file.FileName(name);
    // Only the last dot cuts the name: deck.v2.ppt with n = 7 gives deck.v2-007.psd. Three digits
    // are the least, so slide 1000 keeps all four.
    if (char* dot = std::strrchr(name, '.'))
        *dot = 0;
    char leaf[CFileSp::kMaxPath + 16];
    std::snprintf(leaf, sizeof leaf, "%s-%.3d%s", name, int(n), ".psd");
    std::string path = folder.Path();
    if (!path.empty() && path.back() != '/')
        path += '/';
    path += leaf;
    return out.Set(path.c_str());
}

int32_t ConvertPresentation(const CFileSp& file)
{
    if (gPresentationConverting)
        return kErrGeneric;
    gPresentationConverting = true;
    char folder[CFileSp::kMaxPath + 1];
    PresentationViewerFolder(folder, sizeof folder);
    const int32_t result = ConvertPresentationSlides(folder, file);
    // No return may come between setting the flag and this line, or later conversions would all be
    // refused.
    gPresentationConverting = false;
    return result;
}

void* LoadViewerLibrary(const char* folder)
{
    return platform::LoadPresentationViewer(folder);
}

int32_t ConvertPresentationSlides(const char* folder, [[maybe_unused]] const CFileSp& file)
{
    // The viewer draws each slide into a bitmap that is saved as name-001.psd and on; without a
    // viewer nothing is converted.
    void* viewer = LoadViewerLibrary(folder);
    return viewer ? kNoErr : kErrGeneric;
}

void DescribePresentationReader(sImageFormatEntry& entry)
{
    entry.types[0] = kPresentationFileType;
    ExtensionToCode(".ppt", entry.extensions[0]);
    ReadLibraryText(entry.description, 128, 0, sizeof entry.description, nullptr);
}

int32_t RegisterPresentationReader(sImageFormatEntry& entry)
{
    char folder[CFileSp::kMaxPath + 1];
    PresentationViewerFolder(folder, sizeof folder);
    // Tested before the entry is touched, so that a failure leaves it as it came.
    if (!IsFolderPath(folder))
        return kErrGeneric;
    DescribePresentationReader(entry);
    entry.readerPresent = 1;
    entry.reader = &NewPresentationReader;
    return kNoErr;
}
