/*
 * Builds small elevation transfers on disk, runs the importer on them and checks what reaches the
 * host. SdtsTransfer owns a temporary folder and writes a catalog, a raster definition and a cell
 * module whose values come from a callback. ImportSdtsFile then gets the catalog path and the
 * function table of an SRecordingHost, whose recorded height fields and progress messages are
 * compared with numbers worked out by hand. The failure tests first write a complete transfer and
 * then replace or remove one module, so one thing is wrong at a time.
 */
#include "plugins/sdtsloader/SdtsImport.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "plugins/common/tests/RecordingHost.h"
#include "plugins/sdtsloader/tests/Iso8211Fixtures.h"

namespace {

using SdtsCellValue = std::function<int(int row, int column)>;

// A DEM transfer of three modules in a folder: catalog/directory, raster definition, cells.
class SdtsTransfer {
public:
    SdtsTransfer()
    {
        // mkdtemp writes the generated name over the X characters, so the pattern has to be a
        // writable array, not a pointer to a literal.
        char pattern[] = "/tmp/sdts.XXXXXX";
        folder_ = mkdtemp(pattern);
    }
    ~SdtsTransfer() { std::system(("rm -rf '" + folder_ + "'").c_str()); }
    // The destructor deletes the folder, so a copy would remove it while the other object still
    // uses it.
    SdtsTransfer(const SdtsTransfer&) = delete;
    SdtsTransfer& operator=(const SdtsTransfer&) = delete;

    std::string Path(const std::string& name) const { return folder_ + "/" + name; }

    // The catalog, with "/Dir" of its field name at byte 116 as in the transfers users pick.
    static std::string Catalog(const std::string& cellType = "Cell Values")
    {
        // Builds the catalog's descriptive record for a given title. The title serves as padding
        // here: its length decides where the field name behind it lands.
        const auto ddr = [](const std::string& title) {
            return IsoRecord('L', {IsoControlField(title), IsoIdDesc(),
                                   IsoDesc("CATD", "1600;&", "Catalog/Directory", "MODN!RCID!NAME!TYPE!FILE",
                                           "(A(4),I(6),3A)")});
        };
        std::string title = "T";
        // Adds one space at a time until bytes 116 to 119 read "/Dir". The limit of 64 characters
        // ends the loop even if the text never lines up.
        while (ddr(title).substr(116, 4) != "/Dir" && title.size() < 64)
            title += ' ';
        std::string text = ddr(title);
        // Only the type of the third entry can be changed, which lets a test write a well-formed
        // catalog that lists no "Cell Values" module.
        const std::pair<const char*, const char*> modules[] = {
            {"Catalog/Directory", "1107CATD.DDF"}, {"Raster Definition", "1107RSDF.DDF"}, {cellType.c_str(), "1107CEL0.DDF"}};
        int n = 0;
        for (auto [type, file] : modules) {
            ++n;
            // MODN and RCID have fixed widths: no unit terminator follows them.
            text += IsoRecord('D', {IsoRecordId(n), IsoValues("CATD", {"CATD     " + std::to_string(n) + "NAME", type,
                                                                       file})});
        }
        return text;
    }
    // The data field follows the format (A(4),3I(6)): four characters, then three numbers six
    // wide. Raster(300, 200) gives "RSDF     1   300   200" and the field terminator 0x1e.
    static std::string Raster(int rows, int columns)
    {
        return IsoRecord('L', {IsoControlField("Raster"), IsoIdDesc(),
                               IsoDesc("RSDF", "1600;&", "Raster Definition", "MODN!RCID!RWXT!CLXT", "(A(4),3I(6))")}) +
               IsoRecord('D', {IsoRecordId(1), {"RSDF", "RSDF     1" + Six(rows) + Six(columns) + "\x1e"}});
    }
    // Writes one data record per row, with the whole row in a single CVLS field. Passing a
    // different row count here than to Raster makes the two modules disagree.
    static std::string Cells(int rows, int columns, const SdtsCellValue& value)
    {
        std::string text = IsoRecord('L', {IsoControlField("Cells"), IsoIdDesc(),
                                           IsoDesc("CELL", "1600;&", "Cell", "MODN!RCID!ROWI!COLI", "(A(4),3I(6))"),
                                           IsoDesc("CVLS", "1500;&", "Cell Values", "ELEVATION", "(B(16))")});
        for (int r = 0; r < rows; ++r) {
            std::string cells;
            for (int c = 0; c < columns; ++c) {
                // Stores the low 16 bits with the high byte first: 1600 is 0x0640 and becomes the
                // bytes 06 40.
                const int v = value(r, c);
                cells += char((v >> 8) & 0xFF);
                cells += char(v & 0xFF);
            }
            // Record and row numbers count from 1 while the callback counts from 0. The column
            // number stays 1 because each record starts at the first column.
            text += IsoRecord('D', {IsoRecordId(r + 1), {"CELL", "CEL0" + Six(r + 1) + Six(r + 1) + Six(1) + "\x1e"},
                                    {"CVLS", cells + "\x1e"}});
        }
        return text;
    }
    // Writes the three modules; the picked file is the catalog.
    std::string Write(int rows, int columns, const SdtsCellValue& value)
    {
        IsoWriteFile(Path("1107CATD.DDF"), Catalog());
        IsoWriteFile(Path("1107RSDF.DDF"), Raster(rows, columns));
        IsoWriteFile(Path("1107CEL0.DDF"), Cells(rows, columns, value));
        return Path("1107CATD.DDF");
    }

private:
    // Right-aligns a number in six characters. A value of more than six digits would widen the
    // field and shift every fixed-width field after it.
    static std::string Six(int v)
    {
        char text[16];
        std::snprintf(text, sizeof(text), "%6d", v);
        return text;
    }
    std::string folder_;
};

TEST(SdtsImport, ModuleNamesAndGridSizes)
{
    // The four leading characters of the file name are kept and the four after them are replaced
    // by the code, in the letter case given.
    EXPECT_EQ(SdtsModulePath("/data/1107DDOM.DDF", "catd"), "/data/1107catd.DDF");
    EXPECT_EQ(SdtsModulePath("/data/1107DDOM.DDF", "CEL0"), "/data/1107CEL0.DDF");
    EXPECT_EQ(SdtsModulePath("/data/CAT.DDF", "catd"), "");    // no module code in the name
    EXPECT_EQ(SdtsModulePath("/data/a/1234", "catd"), "");
    // The side is the smallest power of two from 16 to 1024 that holds the larger dimension:
    // 300x200 gives 512 and 17x10 gives 32. The divisor stays 0 until the larger dimension exceeds
    // 1024, and then equals it, as in 1025x1.
    const struct {
        int rows, columns, side, divisor;
    } cases[] = {{1201, 1201, 1024, 1201}, {300, 200, 512, 0}, {16, 16, 16, 0},     {17, 10, 32, 0},
                 {1, 1, 16, 0},           {1024, 3, 1024, 0}, {1025, 1, 1024, 1025}, {70000, 2, 1024, 70000}};
    for (const auto& c : cases) {
        int side = 0, divisor = 0;
        SdtsGridSize(c.rows, c.columns, &side, &divisor);
        EXPECT_EQ(side, c.side) << c.rows << "x" << c.columns;
        EXPECT_EQ(divisor, c.divisor) << c.rows << "x" << c.columns;
    }
}

// The raster definition comes from the same record builder, so the probe must tell the modules
// apart by content. A missing file is a plain "no".
TEST(SdtsImport, ACatalogIsProbedByItsFieldName)
{
    SdtsTransfer t;
    const std::string catalog = t.Write(2, 2, [](int, int) { return 1; });
    EXPECT_TRUE(SdtsProbeFile(catalog.c_str()));
    EXPECT_FALSE(SdtsProbeFile(t.Path("1107RSDF.DDF").c_str()));
    EXPECT_FALSE(SdtsProbeFile(t.Path("missing.DDF").c_str()));
}

TEST(SdtsImport, ElevationsFillTheGridFromItsTopRowAndAreRescaled)
{
    SdtsTransfer t;
    const std::string picked = t.Write(300, 200, [](int r, int c) {
        // The first row holds the lowest and highest accepted heights, 100 and 1600, and three
        // values that must not widen that range: 0, 10000 and 0xFFFF. Every other cell is 850.
        if (r == 0 && c < 5)
            return std::vector<int>{100, 1600, 0, 10000, 0xFFFF}[size_t(c)];
        return 850;
    });
    SRecordingHost host;
    ASSERT_EQ(ImportSdtsFile(&host.table, picked.c_str()), 0);
    ASSERT_EQ(host.heightFields.size(), 1u);
    const SRecordedHeightField& f = host.heightFields[0];
    ASSERT_EQ(f.side, 512);
    EXPECT_FALSE(f.deleted);
    EXPECT_FALSE(f.locked);
    EXPECT_TRUE(f.updated);
    auto cell = [&](int row, int column) { return f.cells[size_t(row) * 512 + size_t(column)]; };
    // Heights are stored relative to the lowest one and stretched over 16 bits. The span is 1600 -
    // 100 = 1500, so 850 becomes 750 * 43.69, cut to 32767.
    const float scale = 65535.0f / 1500;
    EXPECT_EQ(cell(511, 0), 0);
    EXPECT_EQ(cell(511, 1), uint16_t(1500 * scale)); // single precision: 65534
    EXPECT_EQ(cell(511, 2), 0);
    EXPECT_EQ(cell(511, 3), 0); // 10000 and above are not stored
    EXPECT_EQ(cell(511, 4), 0);
    EXPECT_EQ(cell(511, 5), uint16_t(750 * scale));
    // Model row r lands in grid row 511 - r, so the last row, 299, is grid row 212. Row 211 and
    // column 200 are the first ones outside the model and stay 0.
    EXPECT_EQ(cell(212, 199), uint16_t(750 * scale));
    EXPECT_EQ(cell(211, 0), 0);
    EXPECT_EQ(cell(300, 200), 0);
    // The terms are relative to the height span of 1500: the highest value gives 1600 / 1500. The
    // horizontal term is 512 / 50 here and doubles with the side in the next test.
    const std::vector<float> transform = {10.24f, 0, 0, 0, 1, 0, 0, 0, 10.24f, 0, 1600.0f / 1500, 0};
    ASSERT_EQ(f.transform.size(), 12u);
    for (size_t i = 0; i < 12; ++i)
        EXPECT_NEAR(f.transform[i], transform[i], 1e-5) << i;
    EXPECT_EQ(f.values, (std::vector<std::pair<int32_t, float>>{{1, 0.0f}, {2, 1.0f}}));
    EXPECT_EQ(host.progress.front(), "Opening Raster Module 0/1");
    // Index 3 is the first message about a row of cells; the cancel case further down relies on
    // this position.
    EXPECT_EQ(host.progress[3], "Loading cell data 1/300");
}

TEST(SdtsImport, LargeModelsAreAveragedDownAndScaleToTheirGrid)
{
    {
        SdtsTransfer t;
        // The heights again span 100 to 1600, so the vertical terms match the previous test. Only
        // the side changes, because 600 rows need a grid of 1024.
        const std::string picked = t.Write(600, 3, [](int r, int) { return r == 0 ? 100 : r == 1 ? 1600 : 850; });
        SRecordingHost host;
        ASSERT_EQ(ImportSdtsFile(&host.table, picked.c_str()), 0);
        const auto& m = host.heightFields.at(0).transform;
        ASSERT_EQ(m.size(), 12u);
        EXPECT_NEAR(m[0], 20.48f, 1e-5);
        EXPECT_NEAR(m[4], 1.0f, 1e-6);
        EXPECT_NEAR(m[10], 16.0f / 15, 1e-6);
    }
    {
        SdtsTransfer t;
        const std::string picked = t.Write(1100, 2, [](int r, int) { return r == 1 ? 2000 : 1000; });
        SRecordingHost host;
        ASSERT_EQ(ImportSdtsFile(&host.table, picked.c_str()), 0);
        const SRecordedHeightField& f = host.heightFields.at(0);
        ASSERT_EQ(f.side, 1024);
        // Rows 0 and 1 and both columns fall on one cell and are averaged in reading order:
        // 1000, 1000, then (2000 + 1000) / 2 = 1500, then (2000 + 1500) / 2 = 1750.
        EXPECT_EQ(f.cells[1023 * 1024], uint16_t(750 * (65535.0f / 1000)));
        EXPECT_EQ(f.cells[1023 * 1024 + 1], 0);
    }
}

// The result tells how far the import got. A missing catalog or cell entry is an open error, a
// missing raster definition is a file error before any terrain exists, and later failures leave a
// created terrain marked as deleted.
TEST(SdtsImport, FailuresAndCancelsRemoveTheTerrain)
{
    const auto flat = [](int, int) { return 500; };
    {
        SdtsTransfer t; // nothing there
        SRecordingHost host;
        EXPECT_EQ(ImportSdtsFile(&host.table, t.Path("1107CATD.DDF").c_str()), kPlugErrOpen);
    }
    {
        SdtsTransfer t; // a catalog without a cell module
        t.Write(4, 4, flat);
        IsoWriteFile(t.Path("1107CATD.DDF"), SdtsTransfer::Catalog("Attribute Primary"));
        SRecordingHost host;
        EXPECT_EQ(ImportSdtsFile(&host.table, t.Path("1107CATD.DDF").c_str()), kPlugErrOpen);
    }
    {
        SdtsTransfer t; // no raster definition
        const std::string picked = t.Write(4, 4, flat);
        // Write must come first, since it would put the removed module back.
        std::remove(t.Path("1107RSDF.DDF").c_str());
        SRecordingHost host;
        EXPECT_EQ(ImportSdtsFile(&host.table, picked.c_str()), kPlugErrFile);
        EXPECT_TRUE(host.heightFields.empty());
    }
    {
        SdtsTransfer t; // fewer rows than the raster definition says
        const std::string picked = t.Write(4, 4, flat);
        IsoWriteFile(t.Path("1107RSDF.DDF"), SdtsTransfer::Raster(5, 4));
        SRecordingHost host;
        EXPECT_EQ(ImportSdtsFile(&host.table, picked.c_str()), kPlugErrFile);
        ASSERT_EQ(host.heightFields.size(), 1u);
        EXPECT_TRUE(host.heightFields[0].deleted);
    }
    {
        SdtsTransfer t;
        const std::string picked = t.Write(8, 8, flat);
        SRecordingHost host;
        host.cancelAtProgress = 3; // the first row of cells
        EXPECT_EQ(ImportSdtsFile(&host.table, picked.c_str()), kPlugErrCancelled);
        ASSERT_EQ(host.heightFields.size(), 1u);
        EXPECT_TRUE(host.heightFields[0].deleted);
    }
    {
        SdtsTransfer t; // the host refusing the terrain: its answer is the result
        const std::string picked = t.Write(4, 4, flat);
        SRecordingHost host;
        // The code differs from those of the other cases, so the check shows that the host's
        // answer is passed on unchanged.
        host.createFailure = kPlugErrFailed;
        EXPECT_EQ(ImportSdtsFile(&host.table, picked.c_str()), kPlugErrFailed);
    }
    {
        SdtsTransfer t; // a model without one value in range stays flat, with a positive height scale
        // Zero is not an accepted height, so no minimum or maximum is ever found and the scale
        // cannot come from a span.
        const std::string picked = t.Write(4, 4, [](int, int) { return 0; });
        SRecordingHost host;
        ASSERT_EQ(ImportSdtsFile(&host.table, picked.c_str()), 0);
        EXPECT_GT(host.heightFields.at(0).transform.at(4), 0);
    }
}

// Tries each proper prefix of the cell module, from the empty file up to one byte short. The
// catalog and raster definition stay intact, so even the empty module gets as far as a created
// terrain, which must then be deleted.
TEST(SdtsImport, EveryCutOfTheCellModuleFailsCleanly)
{
    SdtsTransfer t;
    const std::string picked = t.Write(3, 3, [](int r, int c) { return 100 + r * 3 + c; });
    const std::string cells = SdtsTransfer::Cells(3, 3, [](int r, int c) { return 100 + r * 3 + c; });
    for (size_t n = 0; n < cells.size(); ++n) {
        IsoWriteFile(t.Path("1107CEL0.DDF"), cells.substr(0, n));
        SRecordingHost host;
        const int32_t result = ImportSdtsFile(&host.table, picked.c_str());
        // The last record's field terminator is not needed to read its values.
        if (result == 0)
            continue;
        // Assertions stop at the first bad length and print it; the size check also protects the
        // index in the line after it.
        ASSERT_EQ(result, kPlugErrFile) << n;
        ASSERT_EQ(host.heightFields.size(), 1u);
        ASSERT_TRUE(host.heightFields[0].deleted) << n;
    }
}

} // namespace
