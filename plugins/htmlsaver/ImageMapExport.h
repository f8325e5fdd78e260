#pragma once
// One image-map export, kept between the host's begin, row and end calls: the rendered picture
// (made and saved through the host), the area tracer and the page settings the edit dialog
// handed back. One export runs at a time.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "plugins/htmlsaver/ImageMapTracer.h"
#include "quarn/files/PluginAbi.h"

// The hidden picture texts, compared exactly with the whole e-mail text.
constexpr const char* kHiddenPictureShowText = "MirloPeak";
constexpr const char* kHiddenPicturePackText = "MirloPeak Unwrap";

// What the image-map edit dialog hands back: its fields (null when the user left them as they
// were) and its sliders in 0..1.
struct ImageMapChoices {
    const char* title = nullptr;
    const char* base = nullptr;
    const char* email = nullptr;
    const char* link = nullptr;
    std::string pictureName; // the "jfile" field, edited or not
    float accuracy = 0.5f;
    float quality = 0.5f;
};

// The picture writer's quality option 1..4 for a quality slider value.
int32_t ImageMapQualityOption(float quality);

class ImageMapExport {
public:
    using TextSource = std::function<const char*(int)>;

    ImageMapExport() = default;
    ~ImageMapExport();
    ImageMapExport(const ImageMapExport&) = delete;
    ImageMapExport& operator=(const ImageMapExport&) = delete;

    // After the dialog was accepted: makes the picture and the tracer, or packs the picture file
    // into the picture store when the e-mail asks for it. defaultTitle is the title of a page
    // whose title field was left alone. 0, or the host's code.
    int32_t Start(const PluginHostTable* host, const PluginImageExportRecord& record, const ImageMapChoices& choices,
                  const char* defaultTitle);
    // Copies one rendered row into the picture and the tracer.
    int32_t AddRow(const PluginHostTable* host, const PluginImageExportRecord& record);
    // Saves the picture beside the page and writes the page from the page texts; nothing is
    // written when the rendering stopped before its last row.
    int32_t End(const PluginHostTable* host, const PluginImageExportRecord& record, const TextSource& texts,
                const std::function<void(const char*)>& notify);
    // Drops the picture and the tracer.
    void Release(const PluginHostTable* host);

    bool Packed() const { return packed_; }

private:
    std::string StorePath(const PluginHostTable* host) const;

    PluginImageRecord picture_{};
    std::unique_ptr<ImageMapTracer> tracer_;
    std::string pageFolder_;
    std::string pictureName_;
    std::string title_;
    std::string base_;
    std::string email_;
    std::string defaultLink_;
    int32_t qualityOption_ = 1;
    bool packed_ = false;
    bool hiddenPicture_ = false;
    long lastRow_ = -1;
};
