#include "imagegate/ImGt.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "fulcrum/appl/Appl.h"
#include "fulcrum/core/FileSp.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/SpoolSys.h"
#include "fulcrum/imaging/Image.h"
#include "imagegate/PictureReaders.h"
#include "platform/FileDialogs.h"

namespace {

// The whole file; -43 when it cannot be opened, -36 when it cannot be read through.
int32_t ReadWholePictureFile(const char* path, std::vector<uint8_t>& bytes)
{
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path, "rb"), std::fclose);
    if (!file)
        return kErrFileNotFound;
    if (std::fseek(file.get(), 0, SEEK_END) != 0)
        return kErrDamagedMedia;
    const long size = std::ftell(file.get());
    if (size < 0 || std::fseek(file.get(), 0, SEEK_SET) != 0)
        return kErrDamagedMedia;
    bytes.resize(size_t(size));
    if (size > 0 && std::fread(bytes.data(), 1, bytes.size(), file.get()) != bytes.size())
        return kErrDamagedMedia;
    return kNoErr;
}

} // namespace

int32_t imGt::Get(CImage*& image, CFileSp& chosen, uint32_t* bitsPerChannel, CFileSp* startPlace, uint8_t* isVideo)
{
    if (isVideo)
        *isVideo = 0;
    char path[CFileSp::kMaxPath + 1] = {};
    platform::FileDialogRequest request{};
    request.kind = platform::FileDialogKind::Open;
    request.filter = "Pictures\0*.bmp;*.png;*.jpg;*.jpeg\0All files\0*.*\0";
    request.title = "Open picture";
    request.initialFolder = startPlace ? startPlace->Path() : "";
    request.path = path;
    request.pathSize = sizeof path;
    request.filterIndex = 1;
    switch (platform::RunFileDialog(request)) {
    case platform::FileDialogAnswer::Chosen:
        break;
    case platform::FileDialogAnswer::Cancelled:
        return kStatusCancelled;
    case platform::FileDialogAnswer::Failed:
        return request.error != kNoErr ? request.error : kErrGeneric;
    }
    std::vector<uint8_t> bytes;
    int32_t err = ReadWholePictureFile(path, bytes);
    if (err != kNoErr)
        return err;
    CAppl* appl = CAppl::Appl();
    SPictureRead read;
    if ((err = ReadPictureBytes(bytes.data(), bytes.size(), appl ? appl->SpoolEnv() : nullptr, read)) != kNoErr)
        return err;
    if (!read.image || !read.image->IsValid())
        return kErrOutOfMemory;
    if (image) {
        if (!image->Swap(*read.image))
            return kErrOutOfMemory;
    } else {
        image = read.image.release();
    }
    if (bitsPerChannel)
        *bitsPerChannel = read.bits;
    chosen = CFileSp(path);
    return kNoErr;
}
