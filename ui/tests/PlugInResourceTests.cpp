// What the plug-ins take from the compiled resource files: the image-map export's page texts
// fit the arguments its page writer gives them and make a page, and the application's file
// holds the five pictures of the plug-in dialogs' drop shadow by the names the dialogs load.

#include <cstdio>
#include <string>
#include <vector>

#include "fulcrum/core/IxText.h"
#include "fulcrum/imaging/Image.h"
#include "fulcrum/ui/tests/HostFixture.h"
#include "plugins/htmlsaver/HtmlPage.h"
#include "plugins/htmlsaver/ImageMapTracer.h"
#include "ui/tests/UiDataFixture.h"

namespace {

// Each test starts with the inherited application already using system.dat as its resource
// environment; the data file under test is then opened separately through OpenData.
class PlugInResourceTest : public HostTest {
protected:
    void SetUp() override
    {
        // The base set-up runs first because UseSystemFile works on the inherited appl_. A fatal
        // failure in either makes googletest skip the test body.
        HostTest::SetUp();
        UseSystemFile(*appl_);
    }
};

TEST_F(PlugInResourceTest, ImageMapPageTextsMakeAPageWithEveryPart)
{
    auto env = OpenData("edithtml");
    ASSERT_TRUE(env->IsValid());
    // One slot more than the 27 texts, so that text n sits at index n; slot 0 stays empty.
    std::vector<std::string> texts(28);
    for (int n = 1; n <= 27; ++n) {
        CIxText text(*env, "htmlStrings", uint32_t(n));
        ASSERT_EQ(text.Result(), kNoErr) << n;
        texts[size_t(n)] = text.Text();
    }
    ImageMapTracer tracer(1.0f);
    // Two equal pixels and a zero one, given for rows 0 and 1, make a 2 by 2 block. Its expected
    // polygon runs over pixel positions 0 to 1, hence "0,0,0,1,1,1,1,0".
    const uint32_t row[3] = {0x01000000u, 0x01000000u, 0};
    tracer.AddRow(row, 3, 0);
    tracer.AddRow(row, 3, 1);
    HtmlPageSettings settings;
    settings.title = "Isle & sea";
    settings.base = "http://isle.org/";
    settings.email = "me@isle.org";
    settings.pictureName = "isle.jpg";
    settings.defaultLink = "http://isle.org/";
    settings.width = 3;
    settings.height = 2;
    HtmlPageSources sources;
    // The pointers handed out stay good because texts outlives the call and is no longer changed.
    sources.text = [&](int n) { return texts[size_t(n)].c_str(); };
    sources.link = [](long, std::string& link) {
        link = "www.isle.org";
        return int32_t(0);
    };
    std::FILE* f = std::tmpfile();
    ASSERT_EQ(WriteHtmlPage(f, settings, &tracer, sources), 0);
    // A stream that was just written must be repositioned before it is read.
    std::rewind(f);
    std::string page;
    char buffer[1024];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;)
        page.append(buffer, n);
    std::fclose(f);
    for (const char* part : {"<title>Isle &amp; sea</title>", "<base href=\"http://isle.org/\">",
                             "<img src=\"isle.jpg\" width=\"3\" height=\"2\"",
                             "<area shape=\"poly\" coords=\"0,0,0,1,1,1,1,0\" href=\"http://www.isle.org\"",
                             "<area shape=\"rect\" coords=\"0,0,3,2\" href=\"http://isle.org/\"",
                             "mailto:me@isle.org"})
        EXPECT_NE(page.find(part), std::string::npos) << part << "\n" << page;
    // "</html>\n" is 8 characters long, so finding it last at size - 8 means nothing follows it.
    EXPECT_EQ(page.rfind("</html>\n"), page.size() - 8);
    EXPECT_EQ(texts[1], "Untitled");
    EXPECT_EQ(texts[16], "http://");
}

TEST_F(PlugInResourceTest, ApplicationsFileHoldsTheShadowPictures)
{
    auto system = OpenData("system");
    ASSERT_TRUE(system->IsValid());
    for (const char* name : {"left shadow", "top shadow", "corner shadow", "right shadow", "bottom shadow"}) {
        CImResRef ref(name, false);
        EXPECT_TRUE(system->NameToIdentity(ref)) << name;
    }
}

} // namespace
