/*
 * Feeds the DXF reader text held in memory and checks it from the bottom up: tokens, splitting
 * into lines, numbers, then whole drawings with their entities, tables and blocks. Reading a line
 * or a value moves one line on, and the reader reports failure only through the status it shares
 * with its caller, so tests look at that status after reading. Names are compared as pooled texts,
 * where equal names are one pointer. Since the file is read in blocks, several tests place lines,
 * progress reports and failures at or across the edge of a block.
 */
#include "plugins/dxfloader/DxfReader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "plugins/dxfloader/tests/DxfFixtures.h"

namespace {

// A drawing read from text held in memory.
struct DxfReaderRun {
    // The drawing and the status are declared ahead of the reader, which works on both of them and
    // is therefore destroyed before them.
    DxfDrawing drawing;
    int status = 0;
    std::unique_ptr<FILE, int (*)(FILE*)> file;
    std::unique_ptr<CDxfReader> reader;
    std::string text;

    // The content is moved into the member before the stream is opened, because the stream reads
    // straight from that buffer. It has to stay unchanged for as long as the reader is in use.
    explicit DxfReaderRun(std::string content) : file(nullptr, &std::fclose), text(std::move(content))
    {
        file.reset(fmemopen(text.data(), text.size(), "rb"));
        reader = std::make_unique<CDxfReader>(file.get(), drawing, status);
    }
    // Layers carry pooled names, so the name looked for has to come from the same pool.
    const DxfLayer* Layer(const char* name) { return drawing.DxfFindLayer(drawing.pool.InternString(name)); }
};

TEST(DxfReader, LinesAreTokenizedByTheirWholeTrimmedText)
{
    // Only blanks at the end are ignored. "08" and "+8" have the value 8 but are not the text "8",
    // so they get 101, as do other texts without a token of their own. Blank lines have their own
    // token, 102.
    const struct {
        const char* line;
        int token;
    } cases[] = {{"8", 7},         {"8   ", 7},      {"8\t", 7},     {"08", 101},     {"+8", 101},
                 {"", 102},        {"   ", 102},     {"EOF", 14},    {"EOFILE", 14},  {"eof", 101},
                 {"100", 101},     {"330", 101},     {"1001", 101},  {"999", 100},    {"0", 62},
                 {"230", 68},      {"$EXTMIN", 80},  {"3DFACE", 76}, {"VIEWPORT", 84}, {"LWPOLYLINE", 101},
                 {"BADTAG", -1}};
    for (const auto& c : cases)
        EXPECT_EQ(CDxfReader::TokenizeLine(c.line), c.token) << '"' << c.line << '"';
}

TEST(DxfReader, CrLfAndCrAloneEndLinesAndLeadingBlanksAreSkipped)
{
    // Blanks are dropped in front but kept at the end, as in "A B ". The CR before " 70" ends a
    // line by itself, and the two LF in a row make an empty line.
    DxfReaderRun run("  8\r\nA B \r 70\n\n62\r\n");
    const char* expected[] = {"8", "A B ", "70", "", "62"};
    for (const char* e : expected)
        EXPECT_STREQ(run.reader->ReadDxfLine(), e);
    // Having read the last line is not yet the end. The status changes only with the next read,
    // which returns "BADTAG" in place of a line.
    EXPECT_EQ(run.status, 0);
    EXPECT_STREQ(run.reader->ReadDxfLine(), "BADTAG");
    EXPECT_EQ(run.status, kDxfEndOfFile);
}

TEST(DxfReader, ALineOver255CharactersContinuesAsTheNextLine)
{
    // 300 characters come back as 255 and then 45, so no text is lost, but the lines after it move
    // one place on.
    const std::string longLine(300, 'x');
    DxfReaderRun run(longLine + "\nlast");
    EXPECT_EQ(std::string(run.reader->ReadDxfLine()), longLine.substr(0, 255));
    EXPECT_EQ(std::string(run.reader->ReadDxfLine()), longLine.substr(255));
    // A last line without a line end still reads.
    EXPECT_STREQ(run.reader->ReadDxfLine(), "last");
    EXPECT_EQ(run.status, 0);
}

// Lines as the reader's rules split them, a character at a time: leading blanks other than CR
// and LF skipped but counted, CR, LF and CR LF ending a line, at most 255 characters a line.
std::vector<std::string> DxfReferenceLines(const std::string& text)
{
    // One less than the line size, which leaves room for the closing zero.
    const int limit = CDxfReader::kLineSize - 1;
    const auto blank = [](char c) { return c != '\r' && c != '\n' && std::isspace(static_cast<unsigned char>(c)); };
    std::vector<std::string> lines;
    size_t i = 0;
    for (;;) {
        // Counts the skipped blanks as well as the characters kept, so a line with blanks in front
        // holds fewer than 255 of its own.
        int n = 0;
        bool full = false;
        while (i < text.size() && blank(text[i]) && !full) {
            ++i;
            full = ++n >= limit;
        }
        // 255 blanks use up a whole line and give an empty one. From 260 blanks and "z" come ""
        // and then "z", the 5 blanks left over being skipped.
        if (full) {
            lines.emplace_back();
            continue;
        }
        std::string line;
        bool ended = false;
        while (i < text.size() && !ended) {
            const char c = text[i++];
            if (c == '\n' || c == '\r') {
                if (c == '\r' && i < text.size() && text[i] == '\n')
                    ++i;
                ended = true;
            } else {
                line += c;
                // A line that fills up ends without taking its line end along. 255 characters and
                // an LF therefore give two lines, the second one empty.
                ended = ++n >= limit;
            }
        }
        // Blanks at the very end of the text without a line end are not a line, while an empty
        // line that has one is kept.
        if (!ended && line.empty())
            return lines;
        lines.push_back(line);
    }
}

// The file is read in blocks: lines of every kind, ending in the last few bytes of a block, just
// before and well before the place where the reader starts to look further ahead, read as they
// would a character at a time.
TEST(DxfReader, LinesThatMeetTheEdgeOfABlockReadAsAnyOther)
{
    const std::string longLine(300, 'w'), line255(255, 'q'), blanks(260, ' ');
    const std::string pieces[] = {"\r\n", "\r", "\n", "  8\r\n", "\t x y \n", longLine + "\n", line255 + "\n",
                                  blanks + "z\n", "   \r\n", "\v\f7\r", "3DFACE\r\n",
                                  "a\tb\x01c\vd\x0c\x80\xc3\xa9 e\r\n"};
    // Three groups of eight: 0 to 7, 252 to 259 and 506 to 513 bytes before the edge, around none,
    // one and two full line lengths.
    std::vector<size_t> offsets;
    for (size_t k = 0; k < 8; ++k)
        offsets.insert(offsets.end(), {k, CDxfReader::kLineSize - 4 + k, CDxfReader::kLineSize + 250 + k});
    const std::string filler = std::string(199, 'f') + "\n";
    for (const std::string& piece : pieces) {
        for (const size_t offset : offsets) {
            // Filler lines, then the piece ending `offset` bytes before the first block's end.
            const size_t at = CDxfReader::kBlockSize - offset - piece.size();
            // The filler ends on a line end, so what follows it can be split on its own and the
            // filler's lines are known beforehand.
            std::string text;
            while (text.size() + filler.size() <= at)
                text += filler;
            std::vector<std::string> expected(text.size() / filler.size(), filler.substr(0, filler.size() - 1));
            const size_t tail = text.size();
            // Pads to the exact byte. The padding has no line end, so the piece's first line
            // carries on from the letters "a", if there are any.
            text.append(at - text.size(), 'a');
            // The first copy ends `offset` bytes before the edge, where the second one starts. The
            // second crosses the edge if it is longer than the offset, and with offset 0 it begins
            // the next block.
            text += piece + piece;
            for (int i = 0; i < 8; ++i) // the next block starts with the last of these
                text += " 10\n" + filler;
            text += "  0\nEOF";
            for (const std::string& line : DxfReferenceLines(text.substr(tail)))
                expected.push_back(line);
            DxfReaderRun run(text);
            size_t count = 0;
            // Goes one round past the expected count, so that a line too many is caught as well as
            // one too few.
            for (; count < expected.size() + 1; ++count) {
                const std::string line = run.reader->ReadDxfLine();
                // Tested after the read, because the end shows only once a read has found nothing.
                // What that read returned is not a line.
                if (run.status != 0)
                    break;
                ASSERT_LT(count, expected.size());
                ASSERT_EQ(line, expected[count]) << "line " << count << " offset " << offset;
            }
            EXPECT_EQ(count, expected.size());
            EXPECT_EQ(run.status, kDxfEndOfFile);
        }
    }
}

// The positions given to the progress procedure are those of line ends, every 100 bytes or near
// the end, and the last one is the length of the file.
TEST(DxfReader, ProgressIsGivenAtTheEndsOfLines)
{
    DxfText t;
    t.Begin("ENTITIES");
    // The growing numbers change the length of the lines, so that line ends fall at many different
    // remainders of 100.
    for (int i = 0; i < 9000; ++i)
        t.Face("0", {{i * 0.5, 0, 0}, {1, i * 0.25, 0}, {0, 1, i * 0.125}});
    t.End().Eof();
    std::string text; // line ends CR LF and LF by turns
    bool crlf = false;
    for (char c : t.text) {
        // The flag changes at each LF, so every other one gets a CR in front. Line ends of one and
        // two bytes must both be counted right.
        if (c == '\n' && (crlf = !crlf))
            text += '\r';
        text += c;
    }
    // More than two blocks, so positions are also worked out after the reader has moved on to new
    // ones.
    ASSERT_GT(text.size(), 2 * CDxfReader::kBlockSize);
    std::vector<long> ends;
    // The position just after the LF, which is where the next line starts. The list comes out in
    // rising order, as the binary search below requires.
    for (size_t i = 0; i < text.size(); ++i)
        if (text[i] == '\n')
            ends.push_back(long(i + 1));
    DxfReaderRun run(text);
    // The length and the procedure have to be set before reading starts, since the reports are
    // made along the way.
    run.reader->fileLength = long(text.size());
    std::vector<long> given;
    run.reader->progress = [&](long position, long) {
        given.push_back(position);
        // False lets the reading go on.
        return false;
    };
    run.reader->ReadDrawing();
    ASSERT_EQ(run.status, 0);
    EXPECT_EQ(run.drawing.entities.size(), 9000u);
    ASSERT_GT(given.size(), 20u);
    for (const long p : given) {
        ASSERT_TRUE(std::binary_search(ends.begin(), ends.end(), p)) << p;
        // A line end is reported if it falls on a multiple of 100. In the last 100 bytes any
        // position will do.
        ASSERT_TRUE(p % 100 == 0 || long(text.size()) - p < 100) << p;
    }
    EXPECT_TRUE(std::is_sorted(given.begin(), given.end()));
}

// Plain decimals take a short way; every text reads as the C library's conversion reads it, bit
// for bit (the sign of zero included), across many lengths, the 2^53 edge and 19 and 20 digits.
TEST(DxfReader, DecimalsReadAsTheCLibraryReadsThem)
{
    // 2^53 is 9007199254740992. The next whole number has no double of its own, so digits gathered
    // beyond that point are rounded once, and dividing by a power of ten would round them again.
    // Others, such as "1e5", "0x1p3", "1,5" and "inf", are not plain decimals.
    std::vector<std::string> texts = {"0", "-0", "-0.000000", "1.", ".5", "-.5", ".", "-", "1.2.3", "12a",
                                      "9007199254740992", "9007199254740993", "9007199254740993.0",
                                      "900719925474099.3", "0.9007199254740993", "1234567890123456789",
                                      "12345678901234567890", "0.1234567890123456789", "1e5", "1.5E-3",
                                      "0.0000000000000000000001", "00000000000000000001.5", " 7.25", "+2.5",
                                      "\t-3.75", "4.5 ", "1,5", "0x1p3", "inf", "-nan",
                                      // mantissas a little above 2^53, where a second rounding shows
                                      "10144033.133738949", "160.29371294069683", ".9629161428685897",
                                      "16091.455064313983"};
    // A fixed seed gives the same texts in each run, so a failure can be repeated.
    uint64_t seed = 12345;
    const auto next = [&seed] {
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        return seed >> 33;
    };
    for (int i = 0; i < 60000; ++i) {
        std::string digits = std::to_string(next()) + std::to_string(next());
        digits.resize(1 + next() % 20);
        // The point may stand before the first digit, as in ".5", or after the last. In that last
        // place it is written one time in four, which mixes "12" and "12." in the list.
        const size_t point = next() % (digits.size() + 1);
        std::string text = (next() % 2 ? "-" : "") + digits.substr(0, point);
        if (point < digits.size() || next() % 4 == 0)
            text += "." + digits.substr(point);
        texts.push_back(text);
    }
    // All texts go into one file and are read in turn, so a value that took more or less than its
    // own line would upset those after it.
    std::string file;
    for (const std::string& t : texts)
        file += t + "\n";
    DxfReaderRun run(file);
    for (const std::string& t : texts) {
        const double read = run.reader->ReadRealValue();
        const double expected = std::strtod(t.c_str(), nullptr);
        // The bits are compared because 0.0 == -0.0 would hide a lost sign. A NaN is unequal even
        // to itself, so there only its being one is checked.
        uint64_t a, b;
        std::memcpy(&a, &read, sizeof a);
        std::memcpy(&b, &expected, sizeof b);
        if (std::isnan(expected))
            ASSERT_TRUE(std::isnan(read)) << t;
        else
            ASSERT_EQ(a, b) << '"' << t << "\" " << read << " " << expected;
    }
    EXPECT_EQ(run.status, 0);
}

// A read that fails part way, at a block's edge or inside a block, answers the read error.
TEST(DxfReader, AFailedReadAnswersTheReadError)
{
    DxfText t;
    t.Begin("ENTITIES");
    // Enough faces for the text to go on past the last point of failure. Otherwise the reader
    // would meet the end of the text first and report that.
    for (int i = 0; i < 12000; ++i)
        t.Face("0", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    t.End().Eof();
    // The cookie behind the stream: how much has been handed out, and the position from which
    // reads fail.
    struct SCut {
        const std::string* text;
        size_t at, fail;
    };
    // Inside the first block, right at its end, and inside the second one.
    for (const size_t fail : {size_t(1000), CDxfReader::kBlockSize, CDxfReader::kBlockSize + 777}) {
        SCut cut{&t.text, 0, fail};
        cookie_io_functions_t io = {};
        io.read = [](void* cookie, char* buffer, size_t size) -> ssize_t {
            SCut& c = *static_cast<SCut*>(cookie);
            // -1 tells the C library of an error, where 0 would mean the end of the file. The
            // reader has to keep the two apart, as both give it no more bytes.
            if (c.at >= c.fail)
                return -1;
            // Stops short at the point of failure, so the bytes before it still arrive and only
            // the following call fails.
            const size_t n = std::min({size, c.fail - c.at, c.text->size() - c.at});
            std::memcpy(buffer, c.text->data() + c.at, n);
            c.at += n;
            return ssize_t(n);
        };
        std::unique_ptr<FILE, int (*)(FILE*)> file(fopencookie(&cut, "rb", io), &std::fclose);
        ASSERT_NE(file, nullptr);
        DxfDrawing drawing;
        int status = 0;
        CDxfReader reader(file.get(), drawing, status);
        reader.ReadDrawing();
        EXPECT_EQ(status, kDxfReadError) << fail;
    }
}

TEST(DxfReader, RealsReadTheLeadingNumberAsTheCLibraryDoes)
{
    // The number at the start counts and the rest is ignored, so "7abc" is 7 and a text without a
    // number is 0. Hexadecimal is taken as well, and a value too large becomes infinity and not an
    // error.
    const std::pair<const char*, double> cases[] = {
        {"1.5", 1.5},  {"  2", 2},       {"+3", 3},   {"-4e2", -400}, {".5", 0.5},  {"7abc", 7},
        {"abc", 0},    {"", 0},          {"+-5", 0},  {"0x10", 16},   {"1e400", HUGE_VAL},
        {"0.1000000000000000055511151231257827", 0.1}};
    for (auto [text, value] : cases) {
        DxfReaderRun run(std::string(text) + "\n");
        EXPECT_EQ(run.reader->ReadRealValue(), value) << text;
    }
    DxfReaderRun ints("  42x\n99999999999\n");
    EXPECT_EQ(ints.reader->ReadIntValue(), 42);
    // Too large a number stops at the largest int32_t and does not wrap round.
    EXPECT_EQ(ints.reader->ReadIntValue(), INT32_MAX);
}

TEST(DxfReader, SolidsTracesFacesAndTextsTakeTheirDefaults)
{
    DxfText t;
    t.Begin("ENTITIES");
    t(0, "SOLID").Point(10, 0, 0, 0).Point(11, 1, 0, 0).Point(12, 0, 1, 0);
    t(0, "SOLID").Point(10, 0, 0, 0).Point(11, 1, 0, 0).Point(12, 0, 1, 0).Point(13, 0, 1, 0);
    t(0, "SOLID").Point(10, 0, 0, 0).Point(11, 1, 0, 0).Point(12, 0, 1, 0).Point(13, 1, 1, 0);
    t(0, "TRACE").Point(10, 0, 0, 0).Point(11, 1, 0, 0).Point(12, 0, 1, 0).Point(13, 0, 1, 0);
    // Any part of a fourth point counts as a corner here: 13 alone makes the face four-cornered.
    t(0, "3DFACE").Point(10, 0, 0, 0).Point(11, 1, 0, 0).Point(12, 0, 1, 0)(13, 5.0); // 23, 33 missing
    t(0, "TEXT")(1, "Hi").Point(10, 1, 2, 3);
    t.End().Eof();
    DxfReaderRun run(t.text);
    run.reader->ReadDrawing();
    ASSERT_EQ(run.status, 0);
    const auto& e = run.drawing.entities;
    ASSERT_EQ(e.size(), 6u);
    // The cast holds for the first five entities only, as solids, traces and faces share one
    // record. The sixth is a text.
    const auto corners = [&](size_t i) { return static_cast<const DxfSolidEntity*>(e[i])->cornerCount; };
    EXPECT_EQ(corners(0), 3);
    EXPECT_EQ(corners(1), 3); // the fourth corner repeats the third
    EXPECT_EQ(corners(2), 4);
    EXPECT_EQ(corners(3), 4); // a trace always has four
    EXPECT_EQ(corners(4), 4);
    ASSERT_EQ(e[5]->kind, kDxfText);
    const auto* text = static_cast<const DxfTextEntity*>(e[5]);
    // Compares pointers, so the default style must come from the drawing's pool too and not be a
    // literal.
    EXPECT_EQ(text->style, run.drawing.pool.InternString("STANDARD"));
    EXPECT_EQ(text->xScale, 1.0);
    EXPECT_STREQ(text->value, "Hi");
    // No second point was given, so the alignment point takes over the insertion point (1, 2, 3).
    EXPECT_EQ(text->alignment[2], 3.0);
    // 256 stands for the layer's colour and is what an entity without a 62 gets.
    EXPECT_EQ(text->colour, 256);
    EXPECT_EQ(text->extrusion[2], 1.0);
}

// Each kind with its own record reads its codes into its fields; codes of other kinds are dropped.
TEST(DxfReader, PointShapeAndViewportRecordsKeepTheirOwnCodes)
{
    DxfText t;
    t.Begin("ENTITIES");
    // 41 means nothing to a point and is dropped, while the viewport below keeps it as its height.
    // Likewise 2 names the shape but is dropped for the viewport.
    t(0, "POINT").Point(10, 1, 2, 3)(50, 30.0)(41, 9.0)(8, "P");
    t(0, "SHAPE").Point(10, 4, 5, 6)(40, 2.0)(2, "ARROW")(50, 45.0)(51, 15.0)(71, "3");
    t(0, "VIEWPORT").Point(10, 7, 8, 9)(40, 10.0)(41, 20.0)(68, "1")(69, "2")(2, "X");
    t.End().Eof();
    DxfReaderRun run(t.text);
    run.reader->ReadDrawing();
    ASSERT_EQ(run.status, 0);
    const auto& e = run.drawing.entities;
    ASSERT_EQ(e.size(), 3u);
    ASSERT_EQ(e[0]->kind, kDxfPoint);
    const auto* point = static_cast<const DxfPointEntity*>(e[0]);
    EXPECT_EQ(point->location[2], 3.0);
    EXPECT_EQ(point->xAxisAngle, 30.0);
    EXPECT_STREQ(point->layer, "P");
    ASSERT_EQ(e[1]->kind, kDxfShape);
    const auto* shape = static_cast<const DxfShapeEntity*>(e[1]);
    EXPECT_EQ(shape->insertion[0], 4.0);
    EXPECT_EQ(shape->size, 2.0);
    EXPECT_STREQ(shape->name, "ARROW");
    EXPECT_EQ(shape->rotation, 45.0);
    EXPECT_EQ(shape->oblique, 15.0);
    EXPECT_EQ(shape->xScale, 1.0); // no 41
    ASSERT_EQ(e[2]->kind, kDxfViewport);
    const auto* viewport = static_cast<const DxfViewportEntity*>(e[2]);
    EXPECT_EQ(viewport->centre[1], 8.0);
    EXPECT_EQ(viewport->width, 10.0);
    EXPECT_EQ(viewport->height, 20.0);
    EXPECT_EQ(viewport->status, 1);
    EXPECT_EQ(viewport->identifier, 2);
}

TEST(DxfReader, LayerTableEntriesAndDefaults)
{
    DxfText t;
    t.Begin("TABLES")(0, "TABLE")(2, "LAYER")(70, "3");
    t(0, "LAYER")(2, "Walls")(70, "0")(62, "-3")(6, "CONTINUOUS");
    t(0, "LAYER")(2, "Frozen")(70, "1")(62, "4");
    // Differs from "Walls" only by case and must stay a layer of its own. With neither 62 nor a
    // frozen flag it also shows the defaults.
    t(0, "LAYER")(2, "walls")(70, "0");
    t(0, "ENDTAB").End();
    t.Begin("ENTITIES")(0, "LINE")(8, "Walls")(0, "LINE")(8, "Walls").End().Eof();
    DxfReaderRun run(t.text);
    run.reader->ReadDrawing();
    ASSERT_EQ(run.status, 0);
    ASSERT_NE(run.Layer("Walls"), nullptr);
    EXPECT_FALSE(run.Layer("Walls")->on);  // negative colour
    EXPECT_FALSE(run.Layer("Frozen")->on); // frozen flag
    ASSERT_NE(run.Layer("walls"), nullptr);
    EXPECT_TRUE(run.Layer("walls")->on);
    EXPECT_EQ(run.Layer("walls")->colour, 1); // no 62
    EXPECT_NE(run.Layer("walls"), run.Layer("Walls"));
    EXPECT_EQ(run.Layer("WALLS"), nullptr);
    // Layer "0" was missing and is added with colour 7; a name read twice is one pooled text.
    ASSERT_NE(run.Layer("0"), nullptr);
    EXPECT_EQ(run.Layer("0")->colour, 7);
    // Equal pointers, not just equal texts: this is what lets layers be found by comparing pooled
    // names.
    EXPECT_EQ(run.drawing.entities[0]->layer, run.drawing.entities[1]->layer);
    EXPECT_EQ(run.drawing.entities[0]->layer, run.Layer("Walls")->name);
}

TEST(DxfReader, StyleTableDropsUnknownLinesByThemselvesAndStandardIsAdded)
{
    DxfText t;
    t.Begin("TABLES")(0, "TABLE")(2, "STYLE")(70, "1");
    // The handle code is dropped alone, so its value "40" is read as a code and 2.5 as its value.
    t(0, "STYLE");
    // Written by hand because it is no pair of code and value. If the reader dropped the 5
    // together with its value, 2.5 would be taken for a code and the pairs after it would be out
    // of step.
    t.text += "  5\n40\n2.5\n";
    t(2, "NOTES")(3, "romans")(70, "4")(41, 0.8);
    t(0, "ENDTAB").End();
    t.Begin("ENTITIES").End().Eof();
    const std::string text = t.text;
    DxfReaderRun run(text);
    run.reader->ReadDrawing();
    ASSERT_EQ(run.status, 0);
    // The table holds one style. The second is the STANDARD that the reader adds after it, since
    // texts without a style refer to that name.
    ASSERT_EQ(run.drawing.styles.size(), 2u);
    const DxfTextStyle& notes = run.drawing.styles[0];
    EXPECT_STREQ(notes.name, "NOTES");
    EXPECT_EQ(notes.fixedHeight, 2.5);
    EXPECT_STREQ(notes.fontFile, "romans");
    EXPECT_EQ(notes.flags, 4);
    EXPECT_DOUBLE_EQ(notes.widthFactor, 0.8);
    const DxfTextStyle& standard = run.drawing.styles[1];
    EXPECT_STREQ(standard.name, "STANDARD");
    EXPECT_STREQ(standard.fontFile, "TXT");
    EXPECT_EQ(standard.widthFactor, 1.0);
}

TEST(DxfReader, SequencesOfPolylinesAndAttributedInserts)
{
    DxfText t;
    t.Begin("ENTITIES");
    t(0, "VERTEX").Point(10, 9, 9, 9); // outside any polyline: dropped
    t(0, "POLYLINE")(66, "1")(40, 0.5).Point(10, 0, 0, 0);
    t(0, "VERTEX").Point(10, 1, 0, 0)(0, "VERTEX").Point(10, 2, 0, 0)(41, 3.0)(0, "SEQEND");
    t(0, "POLYLINE")(66, "1")(0, "SEQEND"); // no vertices
    t(0, "INSERT")(66, "1")(2, "B")(0, "ATTRIB")(1, "a")(0, "ATTRIB")(1, "b")(0, "SEQEND");
    t(0, "LWPOLYLINE")(90, "2")(10, 1.0)(20, 1.0)(10, 2.0)(20, 2.0); // no reader: passed over
    t(0, "INSERT")(66, "1")(2, "B")(0, "ATTRIB")(1, "c"); // SEQEND missing before ENDSEC: dropped
    t.End().Eof();
    DxfReaderRun run(t.text);
    run.reader->ReadDrawing();
    ASSERT_EQ(run.status, 0);
    // Three entities are left of six sequences: the stray vertex, the unknown kind and the insert
    // without SEQEND are gone, and none of them is an error. The polyline without vertices stays,
    // so users of the list must allow for an empty one.
    ASSERT_EQ(run.drawing.entities.size(), 3u);
    const auto e = [&](size_t i) { return static_cast<const DxfEntity*>(run.drawing.entities[i]); };
    const auto polyline = [&](size_t i) { return static_cast<const DxfPolylineEntity*>(run.drawing.entities[i]); };
    ASSERT_EQ(e(0)->kind, kDxfPolyline);
    ASSERT_EQ(polyline(0)->vertices.size(), 2u);
    EXPECT_EQ(polyline(0)->vertices[0]->startWidth, 0.5); // the polyline's default width
    // A width on the vertex itself goes before the polyline's, and only for that vertex and that
    // end.
    EXPECT_EQ(polyline(0)->vertices[1]->endWidth, 3.0);
    EXPECT_EQ(polyline(0)->vertices[1]->location[0], 2.0);
    ASSERT_EQ(e(1)->kind, kDxfPolyline);
    EXPECT_TRUE(polyline(1)->vertices.empty());
    EXPECT_EQ(e(2)->kind, kDxfInsert);
    // The attributes hang on their insert and are not entities of the drawing.
    EXPECT_EQ(e(2)->children.size(), 2u);
    EXPECT_EQ(e(2)->flags, 1); // one column and one row by default
    EXPECT_EQ(e(2)->value43, 1.0);
}

TEST(DxfReader, BlocksTakeTheirHeaderAndEntitiesAndFindOnlyEarlierLayers)
{
    DxfText t;
    // The block stands ahead of the tables on purpose. Its layer is looked up when the block is
    // read and not again later, so code that uses a block has to allow for a null layer.
    t.Begin("BLOCKS")(0, "BLOCK")(8, "L1")(2, "DOOR")(70, "0").Point(10, 1, 2, 3);
    t(0, "LINE").Point(10, 0, 0, 0).Point(11, 1, 0, 0)(0, "ENDBLK")(8, "0").End();
    t.Begin("TABLES")(0, "TABLE")(2, "LAYER")(0, "LAYER")(2, "L1")(62, "3")(0, "ENDTAB").End();
    t.Begin("ENTITIES")(0, "INSERT")(2, "DOOR").End().Eof();
    DxfReaderRun run(t.text);
    run.reader->ReadDrawing();
    ASSERT_EQ(run.status, 0);
    const DxfBlock* door = run.drawing.DxfFindBlock(run.drawing.pool.InternString("DOOR"));
    ASSERT_NE(door, nullptr);
    EXPECT_EQ(door->base[1], 2.0);
    EXPECT_EQ(door->layer, nullptr); // the tables came after the block
    ASSERT_EQ(door->entities.size(), 1u);
    // The entity points back to its block. The address must be the one a later search returns, so
    // blocks may not move in memory once they have entities.
    EXPECT_EQ(door->entities[0]->block, door);
    // Only the insert is at the top level. The block's line stays in the block and is drawn
    // through an insert.
    EXPECT_EQ(run.drawing.entities.size(), 1u);
}

TEST(DxfReader, ProbeLooksForSectionAmongTheFirstTenPairs)
{
    DxfTempFolder folder;
    DxfText yes;
    yes(999, "written by hand").Begin("ENTITIES").End().Eof();
    EXPECT_TRUE(DxfProbeFile(folder.Write("yes.dxf", yes.text).c_str()));
    DxfText blank;
    // Blank lines are passed over, even between a code and its value. Counted as lines of pairs
    // they would put "0" and "SECTION" into the wrong places.
    blank.text = "\n\n  0\n\nSECTION\n";
    EXPECT_TRUE(DxfProbeFile(folder.Write("blank.dxf", blank.text).c_str()));
    DxfText late;
    // Ten comment pairs use up the whole search, so the SECTION in the eleventh is not seen
    // although the drawing is a proper one.
    for (int i = 0; i < 10; ++i)
        late(999, "comment");
    late.Begin("ENTITIES");
    EXPECT_FALSE(DxfProbeFile(folder.Write("late.dxf", late.text).c_str()));
    // A code without a value and a file that can't be opened both answer no; the probe has no
    // separate way to report an error.
    EXPECT_FALSE(DxfProbeFile(folder.Write("short.dxf", "  0\n").c_str()));
    EXPECT_FALSE(DxfProbeFile((folder.Path() + "/missing.dxf").c_str()));
}

} // namespace
