// A movie plug-in for the tests: writes each frame as a 32-bit Targa file named after its
// animation frame number (the destination's four-digit tail replaced by it) and appends every
// call it receives to a journal, the file named by QUARN_TEST_MOVIE_JOURNAL. QUARN_TEST_MOVIE_FAIL
// makes a call fail with 10003: "15" the begin, "16:N" the frame of index N. QUARN_TEST_MOVIE_FPS
// is the frame rate its settings call answers.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "quarn/files/PluginAbi.h"

namespace {

constexpr int32_t kFrameLogFailed = 10003;

void FrameLogLine(const std::string& line)
{
    const char* path = std::getenv("QUARN_TEST_MOVIE_JOURNAL");
    if (!path)
        return;
    if (std::FILE* f = std::fopen(path, "a")) {
        std::fprintf(f, "%s\n", line.c_str());
        std::fclose(f);
    }
}

bool FrameLogFails(const char* what)
{
    const char* fail = std::getenv("QUARN_TEST_MOVIE_FAIL");
    return fail && std::strcmp(fail, what) == 0;
}

// The frame's file: the destination with the four digits before ".tga" replaced.
std::string FrameLogFile(const char* destination, int32_t frame)
{
    std::string path = destination;
    char digits[16];
    std::snprintf(digits, sizeof digits, "%04d", frame % 10000);
    const size_t n = path.size();
    if (n >= 8 && path.compare(n - 4, 4, ".tga") == 0)
        path.replace(n - 8, 4, digits);
    else
        path += std::string(digits) + ".tga";
    return path;
}

int32_t FrameLogWrite(const PluginMovieRecord& r)
{
    if (!r.pixels || r.width < 1 || r.height < 1)
        return kFrameLogFailed;
    std::FILE* f = std::fopen(FrameLogFile(r.destination.path, r.frameNumber).c_str(), "wb");
    if (!f)
        return kFrameLogFailed;
    uint8_t header[18] = {};
    header[2] = 2; // true colour
    header[12] = uint8_t(r.width), header[13] = uint8_t(r.width >> 8);
    header[14] = uint8_t(r.height), header[15] = uint8_t(r.height >> 8);
    header[16] = 32;
    header[17] = 0x28; // top row first, 8 alpha bits
    bool ok = std::fwrite(header, 1, 18, f) == 18;
    for (int32_t y = 0; ok && y < r.height; ++y)
        ok = std::fwrite(reinterpret_cast<const uint8_t*>(r.pixels) + size_t(y) * size_t(r.rowBytes), 4,
                         size_t(r.width), f) == size_t(r.width);
    return std::fclose(f) == 0 && ok ? 0 : kFrameLogFailed;
}

} // namespace

extern "C" __attribute__((visibility("default"))) int32_t VLEXPORTMOVIEPLUGINENTRY(uint32_t selector, void*,
                                                                                   void* record)
{
    if (selector == kPlugTerminate)
        return 0;
    if (!record)
        return 10020;
    if (selector == kPlugInit) {
        AnswerPlugInit(*static_cast<PluginVersionRecord*>(record));
        return 0;
    }
    auto* r = static_cast<PluginMovieRecord*>(record);
    char line[600];
    switch (EMovieSelector(selector)) {
    case EMovieSelector::kPlugMovieOptions:
        FrameLogLine("9");
        return 0;
    case EMovieSelector::kPlugMovieSettings:
        std::snprintf(line, sizeof line, "10 ext=[%s] fps=%g", r->extension, double(r->framesPerSecond));
        FrameLogLine(line);
        std::snprintf(r->extension, sizeof r->extension, "%s", "0000.tga");
        std::snprintf(r->compressionText, sizeof r->compressionText, "%s", "Targa frames, 32 bits");
        if (const char* fps = std::getenv("QUARN_TEST_MOVIE_FPS"))
            r->framesPerSecond = float(std::atof(fps));
        return 0;
    case EMovieSelector::kPlugBeginExport:
        std::snprintf(line, sizeof line, "15 %dx%d rowBytes=%d bits=%d dpi=%g rows=%d+%d fps=%g index=%d frame=%d of=%d pixels=%d dest=%s",
                      r->width, r->height, r->rowBytes, r->bitsPerPixel, double(r->resolution), r->firstRow,
                      r->rowCount, double(r->framesPerSecond), r->frameIndex, r->frameNumber, r->animationFrames,
                      r->pixels ? 1 : 0, r->destination.path);
        FrameLogLine(line);
        return FrameLogFails("15") ? kFrameLogFailed : 0;
    case EMovieSelector::kPlugExportObject: {
        std::snprintf(line, sizeof line, "16 index=%d frame=%d of=%d", r->frameIndex, r->frameNumber,
                      r->animationFrames);
        FrameLogLine(line);
        char fail[32];
        std::snprintf(fail, sizeof fail, "16:%d", r->frameIndex);
        if (FrameLogFails(fail))
            return kFrameLogFailed;
        return FrameLogWrite(*r);
    }
    case EMovieSelector::kPlugEndExport:
        FrameLogLine("17");
        return 0;
    default:
        break;
    }
    auto* head = static_cast<PluginFileTypeHead*>(record);
    if (selector == uint32_t(EMovieFormatQuery::kPlugCountFormats)) {
        head->typeIndex = 1;
        return 0;
    }
    if (selector == uint32_t(EMovieFormatQuery::kPlugGetFormat)) {
        std::snprintf(head->path, sizeof head->path, "%s", "Targa frames");
        std::snprintf(head->typeName, sizeof head->typeName, "%s", "Frame Sequence");
        std::snprintf(head->extension, sizeof head->extension, "%s", "0000.tga");
        return 0;
    }
    return 0;
}

// The record sizes it was built with, checked by the host before the first call.
QUARN_PLUGIN_RECORD_SIZES()
