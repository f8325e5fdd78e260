/*
 * Runs whole image-map exports against a small host double and a real temporary folder: Start,
 * then the rendered rows one by one, then End. The double keeps the picture in memory, records
 * each save and tells whether the picture is still held, so the tests can check what was saved,
 * what page stands on disk and that the picture was released on success, early stop and failure
 * alike. The last test sends a hidden picture through two exports, one that packs it and one that
 * shows it.
 */
#include "plugins/htmlsaver/ImageMapExport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "plugins/htmlsaver/PictureStore.h"

namespace {

namespace fs = std::filesystem;

// The host services an image-map export calls: one picture list entry, saved pictures recorded
// with their path and options, mapped objects with link texts.
struct ImageMapTestHost {
    // The table holds plain function pointers, so its lambdas cannot capture and reach the host
    // through this pointer. Only one host may therefore exist at a time.
    static ImageMapTestHost* current;
    PluginHostTable table{};
    std::string dataFolder;
    // Cleared by a test to make the host report that no document is open.
    bool document = true;
    std::vector<uint32_t> pixels;
    // True from HostNewImage until HostReleaseImage; a test that still finds it true after an
    // export has found a picture that was not released.
    bool pictureAlive = false;
    struct Saved {
        std::string path, extension;
        int32_t option;
        std::vector<uint32_t> pixels;
    };
    std::vector<Saved> saved;
    std::map<int32_t, std::string> links;
    // Any value but 0 is returned by HostSaveImage, which then records nothing.
    int32_t saveAnswer = 0;
    // Only its address is used, as a document handle that is not null.
    int doc = 0;

    ImageMapTestHost()
    {
        current = this;
        table.HostGetDocument = []() -> PluginDoc { return current->document ? &current->doc : nullptr; };
        table.HostGetPlugInDataFolder = [](char* path, int32_t size) -> int32_t {
            std::snprintf(path, size_t(size), "%s", current->dataFolder.c_str());
            return 0;
        };
        table.HostNewImage = [](PluginDoc, const char*, PluginImageRecord* r) -> int32_t {
            current->pixels.assign(size_t(r->width) * size_t(r->height), 0);
            current->pictureAlive = true;
            // The record's image is merely a handle here; the pixels become reachable through
            // HostLockImage and are cut off again by HostUnlockImage.
            r->image = &current->pixels;
            return 0;
        };
        table.HostLockImage = [](PluginDoc, PluginImageRecord* r) -> int32_t {
            r->pixels = current->pixels.data();
            return 0;
        };
        table.HostUnlockImage = [](PluginDoc, PluginImageRecord* r) -> int32_t {
            r->pixels = nullptr;
            return 0;
        };
        table.HostReleaseImage = [](PluginDoc, PluginImageRecord* r) -> int32_t {
            current->pictureAlive = false;
            r->image = nullptr;
            return 0;
        };
        table.HostSaveImage = [](PluginImageRecord* r, const char* path) -> int32_t {
            if (current->saveAnswer)
                return current->saveAnswer;
            // The pixels are copied at the moment of saving, so they can still be compared after
            // the picture is released.
            current->saved.push_back({path, r->extension, r->formatOption, current->pixels});
            return 0;
        };
        table.HostGetMappedObject = [](PluginDoc, int32_t n, PluginObject* out) -> int32_t {
            // Only numbers listed in the links count as mapped objects. The object handle is the
            // number itself cast to a pointer, which HostGetObjectText casts back to find the
            // link.
            if (!current->links.count(n))
                return kPlugErrNullArg;
            *out = reinterpret_cast<PluginObject>(intptr_t(n));
            return 0;
        };
        table.HostGetObjectText = [](PluginDoc, PluginObject o, int32_t which, char* text) -> int32_t {
            // The export is expected to ask for text 2 of an object and no other, as that one
            // holds the link.
            EXPECT_EQ(which, 2);
            std::snprintf(text, 256, "%s", current->links[int32_t(reinterpret_cast<intptr_t>(o))].c_str());
            return 0;
        };
    }
    ~ImageMapTestHost() { current = nullptr; }
};
ImageMapTestHost* ImageMapTestHost::current = nullptr;

// The page texts by number. The map is built once and kept, so the returned pointers stay valid
// between calls; a number outside 1 to 27 gives null.
const char* ImageMapTestText(int n)
{
    static std::map<int, std::string> texts = [] {
        std::map<int, std::string> t;
        // An empty text is present but adds nothing to the page, whereas a missing one would make
        // the page fail. Only the texts filled in below therefore show up in the results.
        for (int i = 1; i <= 27; ++i)
            t[i] = "";
        t[1] = "Untitled";
        t[6] = "<title>%s</title>\n";
        t[12] = "<img src=\"%s\" width=\"%ld\" height=\"%ld\" usemap=\"#m\">\n";
        t[15] = "no areas";
        t[16] = "http://";
        t[17] = "<area shape=\"poly\" coords=\"%s\"";
        t[18] = " href=\"%s\" alt=\"%s\">\n";
        t[19] = "<area shape=\"rect\" coords=\"%ld,%ld,%ld,%ld\" href=\"%s\" alt=\"%s\">\n";
        t[23] = "<a href=\"mailto:%s\">%s</a>\n";
        t[24] = "<img src=\"QuarnEggo.jpg\">\n";
        return t;
    }();
    auto it = texts.find(n);
    return it == texts.end() ? nullptr : it->second.c_str();
}

class ImageMapExportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The folder carries the running test's name, so tests do not meet each other's files, and
        // leftovers of an aborted run are removed before it is used.
        folder_ = fs::temp_directory_path() / ("imagemapexport-" + std::string(::testing::UnitTest::GetInstance()
                                                                                     ->current_test_info()
                                                                                     ->name()));
        fs::remove_all(folder_);
        fs::create_directories(folder_ / "data");
        // The host hands out its data folder with a trailing slash.
        host_.dataFolder = (folder_ / "data").string() + "/";
        std::snprintf(record_.fileType.path, sizeof record_.fileType.path, "%s", (folder_ / "isle.htm").c_str());
        // Pictures are 4 by 3, so an export is complete only after three rows.
        record_.width = 4;
        record_.height = 3;
    }
    void TearDown() override { fs::remove_all(folder_); }

    // Renders rows of the form "1.22" ('.' no object) up to row count.
    int32_t Rows(ImageMapExport& e, const std::vector<std::string>& rows)
    {
        for (size_t y = 0; y < rows.size(); ++y) {
            std::vector<uint32_t> px;
            // The digit goes into the top byte as the object number above a fixed colour: '1'
            // gives 0x01102030 and '.' gives 0x00102030.
            for (char c : rows[y])
                px.push_back(0x00102030u | (c == '.' ? 0u : uint32_t(c - '0') << 24));
            record_.row = int32_t(y);
            // The row's pixels live only for this pass of the loop, so AddRow has to take what it
            // needs before it returns.
            record_.rowPixels = px.data();
            // The first failing row ends the rendering, and its code is handed to the test.
            if (int32_t r = e.AddRow(&host_.table, record_))
                return r;
        }
        return 0;
    }
    std::string Page() const
    {
        // A page that was not written reads as an empty string.
        std::ifstream in(folder_ / "isle.htm", std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }

    fs::path folder_;
    ImageMapTestHost host_;
    PluginImageExportRecord record_{};
    std::vector<std::string> messages_;
    std::function<void(const char*)> notify_ = [this](const char* t) { messages_.emplace_back(t); };
};

TEST_F(ImageMapExportTest, RenderedRowsBecomeAJpegBesideThePageAndAreasOfTheLinkedObjects)
{
    host_.links = {{1, "  www.isle.org"}, {2, ""}};
    ImageMapChoices choices;
    // The extension is replaced, so the picture is saved as "shot.jpg" beside the page and named
    // so in it.
    choices.pictureName = "shot.png";
    choices.quality = 0.6f;
    choices.accuracy = 1.0f;
    ImageMapExport e;
    ASSERT_EQ(e.Start(&host_.table, record_, choices, "Untitled"), 0);
    // Object 1 covers columns 0-1 and object 2 column 3 of the first two rows; the third row shows
    // no object but is needed to complete the picture.
    ASSERT_EQ(Rows(e, {"11.2", "11.2", "...."}), 0);
    ASSERT_EQ(e.End(&host_.table, record_, ImageMapTestText, notify_), 0);

    ASSERT_EQ(host_.saved.size(), 1u);
    EXPECT_EQ(host_.saved[0].path, (folder_ / "shot.jpg").string());
    EXPECT_EQ(host_.saved[0].extension, ".jpg");
    // The quality 0.6 lies in the third of the four steps.
    EXPECT_EQ(host_.saved[0].option, 3);
    EXPECT_EQ(host_.saved[0].pixels[1], 0x01102030u); // rows copied unchanged
    // Index 4 + 3 is column 3 of the second row, where object 2 was rendered.
    EXPECT_EQ(host_.saved[0].pixels[4 + 3], 0x02102030u);
    EXPECT_FALSE(host_.pictureAlive);
    // Object 1 alone becomes an area, because the link of object 2 is empty. With no title chosen,
    // the page is called "Untitled".
    EXPECT_EQ(Page(), "<title>Untitled</title>\n<img src=\"shot.jpg\" width=\"4\" height=\"3\" usemap=\"#m\">\n"
                      "<area shape=\"poly\" coords=\"0,0,0,1,1,1,1,0\" href=\"http://www.isle.org\" "
                      "alt=\"http://www.isle.org\">\n");
    EXPECT_TRUE(messages_.empty());
}

TEST_F(ImageMapExportTest, QualitySliderGivesTheWriterOptions)
{
    // The pairs stand closely on both sides of each step, near 0.3, 0.55 and 0.8. The exact limits
    // are avoided, where float rounding could decide the outcome.
    const std::pair<float, int32_t> cases[] = {{0.0f, 1}, {0.29f, 1}, {0.31f, 2}, {0.54f, 2}, {0.56f, 3},
                                               {0.79f, 3}, {0.81f, 4}, {1.0f, 4}};
    for (auto [quality, option] : cases)
        EXPECT_EQ(ImageMapQualityOption(quality), option) << quality;
}

TEST_F(ImageMapExportTest, EarlyStopWritesNothingAndFailuresReleaseThePicture)
{
    ImageMapChoices choices;
    choices.pictureName = "isle.jpg";
    {
        ImageMapExport e;
        ASSERT_EQ(e.Start(&host_.table, record_, choices, "Untitled"), 0);
        // Two of the three rows: End then reports success, yet saves no picture and writes no
        // page.
        ASSERT_EQ(Rows(e, {"1111", "1111"}), 0);
        EXPECT_EQ(e.End(&host_.table, record_, ImageMapTestText, notify_), 0);
        EXPECT_TRUE(host_.saved.empty());
        EXPECT_FALSE(fs::exists(folder_ / "isle.htm"));
        EXPECT_FALSE(host_.pictureAlive);
    }
    {
        ImageMapExport e;
        ASSERT_EQ(e.Start(&host_.table, record_, choices, "Untitled"), 0);
        // The document disappears between Start and the first row. The failing row itself must
        // release the picture, as End is not called here.
        host_.document = false;
        EXPECT_EQ(Rows(e, {"1111"}), kPlugErrWrongType);
        EXPECT_FALSE(host_.pictureAlive);
        host_.document = true;
    }
    {
        ImageMapExport e;
        ASSERT_EQ(e.Start(&host_.table, record_, choices, "Untitled"), 0);
        ASSERT_EQ(Rows(e, {"1111", "1111", "1111"}), 0);
        // All rows are in, so End tries to save the picture. Its failure is passed on, and no page
        // is left that would refer to a picture that does not exist.
        host_.saveAnswer = kPlugErrFile;
        EXPECT_EQ(e.End(&host_.table, record_, ImageMapTestText, notify_), kPlugErrFile);
        EXPECT_FALSE(fs::exists(folder_ / "isle.htm"));
        EXPECT_FALSE(host_.pictureAlive);
    }
}

TEST_F(ImageMapExportTest, HiddenPictureIsPackedThenShownBesideThePage)
{
    {
        // The temporary stream is closed at the end of this statement, so the bytes are on disk
        // before Start looks for them.
        std::ofstream(folder_ / "shot.jpg", std::ios::binary) << "picture bytes";
        ImageMapChoices choices;
        choices.title = "Isle";
        // This text in the e-mail field turns the export into a packing run: "shot.jpg", the
        // chosen name with its extension replaced, is filed under the title.
        choices.email = kHiddenPicturePackText;
        choices.pictureName = "shot.png";
        ImageMapExport e;
        ASSERT_EQ(e.Start(&host_.table, record_, choices, "Untitled"), 0);
        // The packing is already done when Start returns. The rows and End still run without error
        // but produce neither picture nor page.
        EXPECT_TRUE(e.Packed());
        ASSERT_EQ(Rows(e, {"....", "....", "...."}), 0);
        EXPECT_EQ(e.End(&host_.table, record_, ImageMapTestText, notify_), 0);
        EXPECT_TRUE(host_.saved.empty());
        EXPECT_FALSE(fs::exists(folder_ / "isle.htm"));
    }
    // With the source gone, the bytes found below can only come from the packed copy.
    fs::remove(folder_ / "shot.jpg");
    ImageMapChoices choices;
    // The title must be the one used for packing, since the picture is looked up by it.
    choices.title = "Isle";
    choices.email = kHiddenPictureShowText;
    choices.pictureName = "isle.jpg";
    ImageMapExport e;
    ASSERT_EQ(e.Start(&host_.table, record_, choices, "Untitled"), 0);
    ASSERT_EQ(Rows(e, {"....", "....", "...."}), 0);
    ASSERT_EQ(e.End(&host_.table, record_, ImageMapTestText, notify_), 0);
    std::ifstream in(folder_ / kHiddenPictureName, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "picture bytes");
    EXPECT_NE(Page().find("<img src=\"QuarnEggo.jpg\">"), std::string::npos);
    // The e-mail field holds only the trigger text, which must not appear as a mail link.
    EXPECT_EQ(Page().find("mailto"), std::string::npos);
    // One message for both exports: the packing run sends none, and the second finds neither
    // objects nor a default link.
    EXPECT_EQ(messages_, std::vector<std::string>{"no areas"});
}

} // namespace
