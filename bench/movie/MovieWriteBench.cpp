// The cost of a movie frame beside the render: 1920 x 1080 frames handed to the AVI plug-ins
// through the movie selectors, as the document window's movie run hands them. For each plug-in:
// the milliseconds the frame call takes (what the run waits for), the milliseconds a frame
// takes to the end of the movie (encoding and writing included, as when frames come faster than
// the plug-in writes them), and the resident memory after the first 100 frames and at the end.
//
// Each plug-in runs twice: frames back to back (the plug-in's own pace: a frame call then waits
// for the writer), and with a pause of 40 ms before each frame standing for a render, so that
// the frame call costs only what the run waits for beside its renders.
//
//   movie_write_bench [frames] [folder]    (default 1000 frames into /tmp; the movies are removed)

#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "quarn/images/MovieRecord.h"

namespace {

long MovieBenchResidentKb()
{
    long pages = 0, resident = 0;
    if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return resident * 4;
}

// A picture that changes from frame to frame: bands and a moving ramp.
void MovieBenchFill(std::vector<uint32_t>& pixels, int width, int height, int frame)
{
    for (int y = 0; y < height; ++y) {
        uint32_t* row = pixels.data() + size_t(y) * size_t(width);
        for (int x = 0; x < width; ++x) {
            const uint32_t r = uint32_t((x + frame * 7) & 0xFF), g = uint32_t((y * 3 + frame) & 0xFF);
            const uint32_t b = uint32_t(((x ^ y) + frame * 2) & 0xFF);
            row[x] = 0xFF000000u | r << 16 | g << 8 | b;
        }
    }
}

double MovieBenchMs(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

} // namespace

int main(int argc, char** argv)
{
    const int frames = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1000;
    const std::string folder = argc > 2 ? argv[2] : "/tmp";
    constexpr int kWidth = 1920, kHeight = 1080;
    struct SPlugIn {
        const char* file;
        int frames;
    };
    // Full frames of 8 MB each pass the format's 4 GB well before 1000: 200 of them.
    const SPlugIn plugins[] = {{"avimjpeg.vlm", frames}, {"avifull.vlm", std::min(frames, 200)}};
    std::vector<uint32_t> pixels(size_t(kWidth) * kHeight);
    for (const int pauseMs : {0, 40})
    for (const SPlugIn& p : plugins) {
        const std::string path = std::string(QUARN_MOVIE_PLUGIN_DIR) + "/" + p.file;
        void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        auto entry = module ? reinterpret_cast<MoviePlugInEntry>(dlsym(module, QUARN_MOVIE_PLUGIN_ENTRY_NAME)) : nullptr;
        if (!entry) {
            std::printf("%s: cannot be loaded\n", p.file);
            return 1;
        }
        PluginMovieRecord record{};
        const std::string movie = folder + "/movie-bench-" + p.file + ".avi";
        std::snprintf(record.destination.path, sizeof record.destination.path, "%s", movie.c_str());
        record.width = kWidth;
        record.height = kHeight;
        record.rowBytes = kWidth * 4;
        record.rowCount = kHeight;
        record.bitsPerPixel = 32;
        record.resolution = 72.0f;
        record.framesPerSecond = 30.0f;
        record.pixels = pixels.data();
        const auto started = std::chrono::steady_clock::now();
        if (const int32_t r = entry(uint32_t(EMovieSelector::kPlugBeginExport), nullptr, &record)) {
            std::printf("%s: begin answers %d\n", p.file, r);
            return 1;
        }
        std::chrono::steady_clock::duration inCalls{};
        std::chrono::steady_clock::duration worst{};
        long after100 = 0, atLast = 0;
        for (int i = 0; i < p.frames; ++i) {
            MovieBenchFill(pixels, kWidth, kHeight, i);  // stands for the render; not counted
            if (pauseMs)
                std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
            record.frameIndex = record.frameNumber = i;
            const auto t0 = std::chrono::steady_clock::now();
            const int32_t r = entry(uint32_t(EMovieSelector::kPlugExportObject), nullptr, &record);
            const auto took = std::chrono::steady_clock::now() - t0;
            inCalls += took;
            worst = std::max(worst, took);
            if (r) {
                std::printf("%s: frame %d answers %d\n", p.file, i, r);
                break;
            }
            if (i == 99)
                after100 = MovieBenchResidentKb();
            if (i == p.frames - 1)
                atLast = MovieBenchResidentKb();
        }
        const auto filled = std::chrono::steady_clock::now();
        (void)entry(uint32_t(EMovieSelector::kPlugEndExport), nullptr, &record);
        const auto ended = std::chrono::steady_clock::now();
        std::FILE* f = std::fopen(movie.c_str(), "rb");
        long bytes = 0;
        if (f) {
            std::fseek(f, 0, SEEK_END);
            bytes = std::ftell(f);
            std::fclose(f);
        }
        std::remove(movie.c_str());
        // The fill of each frame ran on this thread meanwhile; what the movie took of the whole
        // run is the run less the fills, which the frame calls bound from below.
        std::printf("%-13s pause %2d ms  frames %4d  frame call %.2f ms (worst %.2f)  run %.2f ms/frame  "
                    "end %.1f ms  resident %ld kB at frame 100, %ld kB at the last  file %.1f MB\n",
                    p.file, pauseMs, p.frames, MovieBenchMs(inCalls) / p.frames, MovieBenchMs(worst),
                    MovieBenchMs(ended - started) / p.frames, MovieBenchMs(ended - filled), after100, atLast,
                    double(bytes) / 1e6);
        dlclose(module);
    }
    return 0;
}
