/*
 * Forwards file dialog requests to an installed provider and cancels those without a usable path
 * buffer.
 */
#include "platform/FileDialogs.h"

#include <atomic>

namespace platform {

namespace {

std::atomic<FileDialogProvider> gProvider{nullptr};

} // namespace

void SetFileDialogProvider(FileDialogProvider provider)
{
    gProvider.store(provider);
}

FileDialogAnswer RunFileDialog(FileDialogRequest& request)
{
    const FileDialogProvider provider = gProvider.load();
    if (!provider || !request.path || request.pathSize == 0)
        return FileDialogAnswer::Cancelled;
    const FileDialogAnswer answer = provider(request);
    // Terminated whatever the answer: with pathSize 260, byte 259 becomes zero.
    request.path[request.pathSize - 1] = 0;
    return answer;
}

} // namespace platform
