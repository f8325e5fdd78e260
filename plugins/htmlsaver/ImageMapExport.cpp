/*
 * Carries an image-map export through its begin, row and end calls. Start copies the page settings
 * and makes a host picture and a tracer, AddRow feeds each rendered row to both, and End saves the
 * picture and then writes the page with the areas the tracer found. The last row number tells End
 * whether the rendering was complete. When the e-mail text asks for packing and that succeeds, the
 * row and end calls just answer 0. Release hands the picture back to the host and may be repeated.
 */
#include "plugins/htmlsaver/ImageMapExport.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "plugins/htmlsaver/HtmlPage.h"
#include "plugins/htmlsaver/PictureStore.h"

namespace {

constexpr const char* kImageMapPictureName = "HTML imap name";

std::string ImageMapPagePath(const PluginImageExportRecord& record)
{
    return std::string(record.fileType.path, strnlen(record.fileType.path, sizeof record.fileType.path));
}

} // namespace

// Slider 0.5 gives (0.5 - 0.05) * 4 = 1.8, cut to 1, so option 2; slider 1.0 gives 3.8, capped at
// 3, so option 4. The negated test also sends a NaN to option 1.
int32_t ImageMapQualityOption(float quality)
{
    float level = (quality - 0.05f) * 4.0f;
    if (!(level > 0.0f))
        level = 0.0f;
    return (level >= 3.0f ? 3 : int32_t(level)) + 1;
}

// The destructor has no host table, so a picture still held goes back to the host only through
// Release.
ImageMapExport::~ImageMapExport() = default;

// Empty when the host does not give its data folder, which the callers treat as having no store.
// No separator is added between folder and file name.
std::string ImageMapExport::StorePath(const PluginHostTable* host) const
{
    char folder[1024] = {};
    if (!host->HostGetPlugInDataFolder || host->HostGetPlugInDataFolder(folder, int32_t(sizeof folder)) != 0)
        return {};
    return std::string(folder) + kPictureStoreName;
}

int32_t ImageMapExport::Start(const PluginHostTable* host, const PluginImageExportRecord& record,
                              const ImageMapChoices& choices, const char* defaultTitle)
{
    Release(host);
    packed_ = hiddenPicture_ = false;
    lastRow_ = -1;
    const std::string page = ImageMapPagePath(record);
    pageFolder_ = HtmlPageFolder(page.c_str());
    title_ = choices.title ? choices.title : defaultTitle ? defaultTitle : "";
    base_ = choices.base ? choices.base : "";
    email_ = choices.email ? choices.email : "";
    pictureName_ = choices.pictureName;
    defaultLink_ = ComposeDefaultLink(choices.link);
    qualityOption_ = ImageMapQualityOption(choices.quality);

    if (email_ == kHiddenPicturePackText) {
        // The picture file is looked for beside the page, where the export saves its pictures.
        const std::string source = pageFolder_ + ForceJpegExtension(pictureName_);
        const std::string store = StorePath(host);
        // A pack that fails does not end the export: control goes on to the ordinary image-map
        // path below.
        if (!store.empty() && PackPicture(store.c_str(), source.c_str(), title_.c_str())) {
            packed_ = true;
            return 0;
        }
    } else if (email_ == kHiddenPictureShowText) {
        hiddenPicture_ = true;
    }

    if (record.width <= 0 || record.height <= 0)
        return kPlugErrBadSize;
    PluginDoc doc = host->HostGetDocument ? host->HostGetDocument() : nullptr;
    if (!doc)
        return kPlugErrWrongType;
    picture_ = PluginImageRecord{};
    picture_.valid = 1;
    picture_.width = record.width;
    picture_.height = record.height;
    if (int32_t error = host->HostNewImage(doc, kImageMapPictureName, &picture_)) {
        // The record is cleared so that a later Release finds no image and does not hand the host
        // a picture that was not made.
        picture_ = PluginImageRecord{};
        return error == kPlugErrBadSize ? error : kPlugErrMemory;
    }
    // A picture of that name left in the host's list by someone else has its own size.
    if (picture_.width != record.width || picture_.height != record.height) {
        picture_ = PluginImageRecord{};
        return kPlugErrMemory;
    }
    tracer_ = std::make_unique<ImageMapTracer>(choices.accuracy);
    return 0;
}

int32_t ImageMapExport::AddRow(const PluginHostTable* host, const PluginImageExportRecord& record)
{
    // Noted before the checks and also when packed, because End compares it with height - 1: for
    // 480 rows the last must be 479.
    lastRow_ = record.row;
    if (packed_)
        return 0;
    PluginDoc doc = host->HostGetDocument ? host->HostGetDocument() : nullptr;
    int32_t error = kPlugErrWrongType;
    if (doc && picture_.image && tracer_) {
        // The copy below takes picture_.width pixels from the row, so a row of another width is
        // refused, as is a row number outside the picture.
        if (record.row < 0 || record.row >= picture_.height || record.width != picture_.width || !record.rowPixels)
            error = kPlugErrRange;
        else if ((error = host->HostLockImage(doc, &picture_)) == 0) {
            if (picture_.pixels)
                std::memcpy(picture_.pixels + size_t(record.row) * size_t(picture_.width), record.rowPixels,
                            size_t(picture_.width) * sizeof(uint32_t));
            error = host->HostUnlockImage(doc, &picture_);
            // The tracer gets the row only after lock and unlock have succeeded; its nonzero
            // answer means that memory ran out.
            if (error == 0)
                error = tracer_->AddRow(record.rowPixels, static_cast<unsigned long>(record.width), record.row) != 0
                            ? kPlugErrMemory
                            : 0;
        }
    }
    if (error)
        Release(host);
    return error;
}

int32_t ImageMapExport::End(const PluginHostTable* host, const PluginImageExportRecord& record,
                            const TextSource& texts, const std::function<void(const char*)>& notify)
{
    // Declared ahead of the first return, so each way out of End releases the picture and the
    // tracer.
    struct ReleaseAtEnd {
        ImageMapExport& e;
        const PluginHostTable* host;
        ~ReleaseAtEnd() { e.Release(host); }
    } releaseAtEnd{*this, host};
    if (lastRow_ != long(record.height) - 1 || packed_)
        return 0;
    if (!tracer_ || !picture_.image)
        return kPlugErrWrongType;

    pictureName_ = ForceJpegExtension(pictureName_);
    std::snprintf(picture_.extension, sizeof picture_.extension, "%s", ".jpg");
    picture_.formatOption = qualityOption_;
    const std::string picturePath = pageFolder_ + pictureName_;
    // The picture is saved before the page file is opened, so a failed save leaves an existing
    // page as it was.
    if (int32_t error = host->HostSaveImage(&picture_, picturePath.c_str()))
        return error;

    const std::string page = ImageMapPagePath(record);
    if (hiddenPicture_) {
        const std::string store = StorePath(host);
        const std::string target = pageFolder_ + kHiddenPictureName;
        // A hidden picture that cannot be extracted is no error: the flag goes off and the page is
        // still written.
        hiddenPicture_ = !store.empty() && ExtractPicture(store.c_str(), title_.c_str(), target.c_str());
    }
    PluginDoc doc = host->HostGetDocument ? host->HostGetDocument() : nullptr;
    if (!doc)
        return kPlugErrWrongType;

    std::FILE* file = std::fopen(page.c_str(), "wb");
    if (!file)
        return kPlugErrFile;
    std::setvbuf(file, nullptr, _IOFBF, 8192);
    HtmlPageSettings settings;
    settings.title = title_;
    settings.base = base_;
    settings.email = email_;
    settings.pictureName = pictureName_;
    settings.defaultLink = defaultLink_;
    settings.width = record.width;
    settings.height = record.height;
    settings.hiddenPicture = hiddenPicture_;
    HtmlPageSources sources;
    sources.text = texts;
    sources.notify = notify;
    sources.link = [host, doc](long number, std::string& link) -> int32_t {
        PluginObject object = nullptr;
        if (int32_t error = host->HostGetMappedObject(doc, int32_t(number), &object))
            return error;
        char text[260] = {};
        if (int32_t error = host->HostGetObjectText(doc, object, 2, text))
            return error;
        text[sizeof text - 1] = 0;
        link = text;
        return 0;
    };
    const int32_t written = WriteHtmlPage(file, settings, tracer_.get(), sources);
    // Buffered bytes may reach the file only at fclose, so its result counts too; an error from
    // WriteHtmlPage takes precedence.
    const bool closed = std::fclose(file) == 0;
    return written ? written : closed ? 0 : kPlugErrFile;
}

void ImageMapExport::Release(const PluginHostTable* host)
{
    tracer_.reset();
    if (picture_.image && host && host->HostReleaseImage && host->HostGetDocument)
        host->HostReleaseImage(host->HostGetDocument(), &picture_);
    picture_ = PluginImageRecord{};
}
