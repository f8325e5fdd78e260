#include "plugins/htmlsaver/HtmlPage.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "plugins/htmlsaver/ImageMapTracer.h"
#include "quarn/files/PluginAbi.h"

namespace {

TEST(HtmlPageText, ConversionsMustFitTheirArguments)
{
    // A null text marks a numeric argument, so the formatter knows each argument's kind and can
    // refuse a conversion that does not match it.
    const HtmlTextArg textThenNumber[] = {{"a<b", 0}, {nullptr, -42}};
    const struct {
        const char* format;
        bool ok;
        const char* out;
    } cases[] = {
        {"plain 100%% <p>", true, "plain 100% <p>"},
        {"[%s|%ld]", true, "[a<b|-42]"},
        {"[%-5s|%6ld|%.1s]", false, ""},   // a third conversion has no argument
        {"[%-5s|%6ld]", true, "[a<b  |   -42]"},
        {"%s", true, "a<b"},               // fewer conversions than arguments
        {"%d", false, ""},                 // an int conversion would read a long
        {"%ld", false, ""},                // kinds out of order
        {"%s %s", false, ""},
        {"%n", false, ""},
        {"%*s", false, ""},
        {"trailing %", false, ""},
        {"%lx", false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        std::string out;
        EXPECT_EQ(FormatHtmlText(c.format, textThenNumber, 2, out), c.ok);
        // The output is compared only on success; what a refused format leaves in it is left open.
        if (c.ok) {
            EXPECT_EQ(out, c.out);
        }
    }
    std::string out;
    EXPECT_FALSE(FormatHtmlText(nullptr, textThenNumber, 2, out));
}

TEST(HtmlPageText, NamesAndLinksAreComposedAsTheUserExpects)
{
    // The folder keeps its trailing slash, so a file name can be appended to it as it stands.
    EXPECT_EQ(HtmlPageFolder("/home/u/site/page.htm"), "/home/u/site/");
    EXPECT_EQ(DefaultPictureName("/home/u/site/page.htm"), "page.jpg");
    EXPECT_EQ(ForceJpegExtension("shot.png"), "shot.jpg");
    EXPECT_EQ(ForceJpegExtension("shot"), "shot.jpg");
    // The dot belongs to the folder name, so nothing is cut off and the extension is added at the
    // end.
    EXPECT_EQ(ForceJpegExtension("my.pics/shot"), "my.pics/shot.jpg");
    EXPECT_EQ(ComposeObjectLink("  www.x.org", "http://"), "http://www.x.org");
    EXPECT_EQ(ComposeObjectLink("  page.htm", "http://"), "page.htm");
    EXPECT_EQ(ComposeDefaultLink("www.x.org"), "http://www.x.org");
    EXPECT_EQ(ComposeDefaultLink(" www.x.org"), " www.x.org");
    // The ampersands brought in by the replacements are not escaped again: only the one from the
    // input becomes "&amp;".
    EXPECT_EQ(EscapeHtml("a\"><script>&'"), "a&quot;&gt;&lt;script&gt;&amp;&#39;");
}

// A page text list whose texts show their number and arguments.
std::map<int, std::string> HtmlPageTestTexts()
{
    std::map<int, std::string> texts;
    for (int n = 1; n <= 27; ++n)
        texts[n] = "[" + std::to_string(n) + "]";
    // The conversions here must match the number, order and kinds of the arguments the writer
    // passes for each text, or the whole page fails.
    texts[6] = "[6 %s]";
    texts[7] = "[7 %s]";
    texts[12] = "[12 %s %ld %ld]";
    texts[15] = "no areas";
    texts[16] = "http://";
    texts[17] = "[17 %s]";
    texts[18] = "[18 %s %s]";
    texts[19] = "[19 %ld,%ld,%ld,%ld %s %s]";
    texts[23] = "[23 %s %s]";
    return texts;
}

// The outcome of one run of the page writer: its result code, the page as written and the texts
// passed to the notify callback, in call order.
struct HtmlPageRun {
    int32_t result = 0;
    std::string page;
    std::vector<std::string> messages;
};

// Writes one page from the given maps. An object without an entry in the links makes the link
// callback fail, while an entry with an empty link succeeds; the two lead to different results.
HtmlPageRun WriteHtmlTestPage(const HtmlPageSettings& settings, ImageMapTracer* tracer,
                              const std::map<long, std::string>& links,
                              const std::map<int, std::string>& texts = HtmlPageTestTexts())
{
    HtmlPageRun run;
    HtmlPageSources sources;
    sources.text = [&](int n) -> const char* {
        auto it = texts.find(n);
        return it == texts.end() ? nullptr : it->second.c_str();
    };
    sources.link = [&](long object, std::string& link) -> int32_t {
        auto it = links.find(object);
        if (it == links.end())
            return kPlugErrRange;
        link = it->second;
        return 0;
    };
    sources.notify = [&](const char* text) { run.messages.emplace_back(text); };
    std::FILE* f = std::tmpfile();
    run.result = WriteHtmlPage(f, settings, tracer, sources);
    // The same stream is read back, so it must be rewound after the writing.
    std::rewind(f);
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
        run.page.append(buffer, n);
    std::fclose(f);
    return run;
}

HtmlPageSettings HtmlPageTestSettings()
{
    HtmlPageSettings s;
    s.title = "Isle";
    s.pictureName = "shot.jpg";
    s.width = 8;
    s.height = 2;
    return s;
}

TEST(HtmlPage, WithoutLinksTheUserIsToldAndTheDefaultLinkCoversThePicture)
{
    ImageMapTracer tracer(1.0f);
    const HtmlPageRun bare = WriteHtmlTestPage(HtmlPageTestSettings(), &tracer, {});
    EXPECT_EQ(bare.result, 0);
    // Without a base, default link or e-mail, texts 7, 19, 22 and 23 are left out. Text 15 goes to
    // the user as a message and not into the page.
    EXPECT_EQ(bare.page, "[2][3][4][5][6 Isle][8][9][10][11][12 shot.jpg 8 2][13][14][20][21][26][27]");
    EXPECT_EQ(bare.messages, std::vector<std::string>{"no areas"});

    HtmlPageSettings s = HtmlPageTestSettings();
    s.defaultLink = ComposeDefaultLink("www.isle.org");
    s.base = "http://isle.org/";
    s.email = "me@isle.org";
    const HtmlPageRun linked = WriteHtmlTestPage(s, &tracer, {});
    // The rectangle 0,0,8,2 is the whole 8 by 2 picture. With a default link there is an area to
    // click, so the message is not sent.
    EXPECT_EQ(linked.page, "[2][3][4][5][6 Isle][7 http://isle.org/][8][9][10][11][12 shot.jpg 8 2][13][14]"
                           "[19 0,0,8,2 http://www.isle.org http://www.isle.org][20][21]"
                           "[22][23 me@isle.org me@isle.org][26][27]");
    EXPECT_TRUE(linked.messages.empty());
}

TEST(HtmlPage, TracedAreasCarryTheirObjectsLinksEscaped)
{
    ImageMapTracer tracer(1.0f);
    // The object number sits in the top byte of a pixel, and 0 means no object: columns 0-1 show
    // object 1, columns 3-4 object 2 and columns 6-7 object 3.
    const uint32_t row[8] = {0x01000000, 0x01000000, 0, 0x02000000, 0x02000000, 0, 0x03000000, 0x03000000};
    tracer.AddRow(row, 8, 0);
    tracer.AddRow(row, 8, 1);
    HtmlPageSettings s = HtmlPageTestSettings();
    s.hiddenPicture = true;
    s.email = "hidden lines replace these";
    const HtmlPageRun run = WriteHtmlTestPage(s, &tracer, {{1, "  www.a.org"}, {2, ""}, {3, "x\" onmouseover=\"evil()"}});
    EXPECT_EQ(run.result, 0);
    // Object 2 has an empty link and gets no area. Corners are pixel positions inside the object,
    // so object 3, in columns 6-7 of rows 0-1, runs from 6,0 to 7,1. Text 20 follows at once, as
    // there is no default link.
    EXPECT_NE(run.page.find("[14][17 0,0,0,1,1,1,1,0][18 http://www.a.org http://www.a.org]"
                            "[17 6,0,6,1,7,1,7,0][18 x&quot; onmouseover=&quot;evil() x&quot; onmouseover=&quot;evil()][20]"),
              std::string::npos)
        << run.page;
    EXPECT_NE(run.page.find("[21][24][25][26]"), std::string::npos) << run.page;
    EXPECT_TRUE(run.messages.empty());
}

TEST(HtmlPage, MissingOrMisfitTextsAndLinkFailuresAreReported)
{
    ImageMapTracer tracer(1.0f);
    const uint32_t row[2] = {0x05000000, 0x05000000};
    tracer.AddRow(row, 2, 0);
    // Object 5 was traced but has no entry in the links, so the link callback's own error code
    // comes back as the result.
    EXPECT_EQ(WriteHtmlTestPage(HtmlPageTestSettings(), &tracer, {}).result, kPlugErrRange);

    const struct {
        int text;
        // In turn: a missing text, a string conversion for a number, a number conversion for a
        // string, one conversion too many, and a missing text at the very end of the page.
        const char* replacement; // null: the text is missing
    } cases[] = {{2, nullptr}, {12, "%s %s"}, {6, "%ld"}, {18, "%s %s %s"}, {27, nullptr}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto texts = HtmlPageTestTexts();
        if (c.replacement)
            texts[c.text] = c.replacement;
        else
            texts.erase(c.text);
        // Object 5 needs a link here: text 18 is used only for an area that has one.
        EXPECT_EQ(WriteHtmlTestPage(HtmlPageTestSettings(), &tracer, {{5, "a.htm"}}, texts).result, kPlugErrFile);
    }
}

} // namespace
