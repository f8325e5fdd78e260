// The OBJ reader parsing on a thread of its own calls the host as parsing between the host calls
// does, and as the reader did before it had the thread: the same calls in the same order with the
// same values, all on the importing thread, also when reading stops mid-file, the host fails or
// the user cancels.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "plugins/objloader/ObjReader.h"
#include "plugins/objloader/ObjStatements.h"
#include "plugins/objloader/tests/ObjFixtures.h"

namespace {

// Every host call an import makes, with its values to the bit, in order, over the recording host.
struct SObjCallLog {
    std::vector<std::string> calls;
    std::thread::id importer = std::this_thread::get_id();
    bool elsewhere = false; // a call came on another thread
    int failTriangleAt = -1; // the HostAddTriangle call (from 0) that answers 1
    int triangles = 0;
    PluginHostTable inner{};

    static SObjCallLog*& Current()
    {
        static SObjCallLog* current = nullptr;
        return current;
    }
    static void Add(std::string call)
    {
        SObjCallLog& log = *Current();
        if (std::this_thread::get_id() != log.importer)
            log.elsewhere = true;
        log.calls.push_back(std::move(call));
    }
    static std::string Bits(const float* v, int n)
    {
        if (!v)
            return " -";
        std::string text;
        for (int i = 0; i < n; ++i) {
            uint32_t bits;
            std::memcpy(&bits, &v[i], 4);
            char word[12];
            std::snprintf(word, sizeof(word), " %08x", bits);
            text += word;
        }
        return text;
    }
    static std::string Handle(PluginObject o) { return std::to_string(reinterpret_cast<intptr_t>(o)); }

    // The recording host's table with every entry the reader uses logged first.
    PluginHostTable Wrap(const PluginHostTable& table)
    {
        inner = table;
        Current() = this;
        PluginHostTable t = table;
        t.HostBeginMeshImport = [](PluginDoc d) {
            Add("begin");
            return Current()->inner.HostBeginMeshImport(d);
        };
        t.HostEndMeshImport = [](PluginDoc d, const char* name, uint8_t fit, PluginObject* out) {
            Add(std::string("end ") + name + " " + std::to_string(fit));
            return Current()->inner.HostEndMeshImport(d, name, fit, out);
        };
        t.HostCreateObject = [](PluginDoc d, int32_t type, PluginObject* out, const char* name) {
            const int32_t r = Current()->inner.HostCreateObject(d, type, out, name);
            Add("create " + std::to_string(type) + " " + (name ? name : "") + " " + Handle(*out));
            return r;
        };
        t.HostSetMaterialValue = [](PluginDoc d, PluginObject o, int32_t a, int32_t v) {
            Add("value " + Handle(o) + " " + std::to_string(a) + " " + std::to_string(v));
            return Current()->inner.HostSetMaterialValue(d, o, a, v);
        };
        t.HostSetMaterialColor = [](PluginDoc d, PluginObject o, int32_t c, const double rgb[3]) {
            Add("color " + Handle(o) + " " + std::to_string(c) + " " + std::to_string(rgb[0]) + " " +
                std::to_string(rgb[1]) + " " + std::to_string(rgb[2]));
            return Current()->inner.HostSetMaterialColor(d, o, c, rgb);
        };
        t.HostSetObjectValue = [](PluginDoc d, PluginObject o, int32_t id, float v) {
            Add("object value " + Handle(o) + " " + std::to_string(id) + Bits(&v, 1));
            return Current()->inner.HostSetObjectValue(d, o, id, v);
        };
        t.HostLoadImage = [](PluginDoc d, const char* path, PluginImageRecord* r) {
            Add(std::string("load ") + path);
            return Current()->inner.HostLoadImage(d, path, r);
        };
        t.HostApplyImage = [](PluginDoc d, PluginObject o, PluginImageRecord* r, const PluginTextureMapping* m) {
            Add("apply " + Handle(o));
            return Current()->inner.HostApplyImage(d, o, r, m);
        };
        t.HostPumpMessages = [] {
            Add("pump");
            return Current()->inner.HostPumpMessages();
        };
        t.HostFinishMesh = [](PluginDoc d, PluginObject o) {
            Add("finish " + Handle(o));
            return Current()->inner.HostFinishMesh(d, o);
        };
        t.HostDeleteObject = [](PluginDoc d, PluginObject o) {
            Add("delete " + Handle(o));
            return Current()->inner.HostDeleteObject(d, o);
        };
        t.HostAddTriangle = [](PluginDoc d, PluginObject o, int32_t* index, const float a[3], const float b[3],
                               const float c[3]) {
            SObjCallLog& log = *Current();
            Add("triangle " + Handle(o) + Bits(a, 3) + Bits(b, 3) + Bits(c, 3));
            if (log.triangles++ == log.failTriangleAt)
                return int32_t(1);
            return log.inner.HostAddTriangle(d, o, index, a, b, c);
        };
        t.HostSetTriangleEdges = [](PluginDoc d, PluginObject o, int32_t i, uint8_t e1, uint8_t e2, uint8_t e3) {
            Add("edges " + Handle(o) + " " + std::to_string(i) + " " + std::to_string(e1) + std::to_string(e2) +
                std::to_string(e3));
            return Current()->inner.HostSetTriangleEdges(d, o, i, e1, e2, e3);
        };
        t.HostSetTriangleNormals = [](PluginDoc d, PluginObject o, int32_t i, const float* a, const float* b,
                                      const float* c) {
            Add("normals " + Handle(o) + " " + std::to_string(i) + Bits(a, 3) + Bits(b, 3) + Bits(c, 3));
            return Current()->inner.HostSetTriangleNormals(d, o, i, a, b, c);
        };
        t.HostSetTriangleUVs = [](PluginDoc d, PluginObject o, int32_t i, const float* a, const float* b,
                                  const float* c) {
            Add("uvs " + Handle(o) + " " + std::to_string(i) + Bits(a, 2) + Bits(b, 2) + Bits(c, 2));
            return Current()->inner.HostSetTriangleUVs(d, o, i, a, b, c);
        };
        t.HostShowProgress = [](const char* text, int32_t done, int32_t total) {
            Add(std::string("progress ") + text + " " + std::to_string(done) + "/" + std::to_string(total));
            return Current()->inner.HostShowProgress(text, done, total);
        };
        return t;
    }
};

struct SObjLoggedRun {
    int32_t result;
    std::vector<std::string> calls;
    bool elsewhere;
};

// ahead: the file's parse started before, as while the user chooses the grouping, and given
// time to read on until it waits.
SObjLoggedRun ObjLoggedRun(const std::string& path, EObjParsing parsing, int cancelAtProgress = -1,
                           int failTriangleAt = -1, int32_t mode = kObjByGroupAndMaterial, bool ahead = false)
{
    std::unique_ptr<ObjFileParse> parse;
    if (ahead) {
        parse = std::make_unique<ObjFileParse>(path.c_str(), parsing);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    SRecordingHost host;
    host.cancelAtProgress = cancelAtProgress;
    SObjCallLog log;
    log.failTriangleAt = failTriangleAt;
    const PluginHostTable table = log.Wrap(host.table);
    PluginFileTypeRecord record{};
    std::snprintf(record.path, sizeof(record.path), "%s", path.c_str());
    const int32_t result = ReadObjFile(&table, &record, mode, parsing, parse.get());
    SObjCallLog::Current() = nullptr;
    return {result, std::move(log.calls), log.elsewhere};
}

// FNV-1a over the calls, a line each.
uint64_t ObjCallsDigest(const std::vector<std::string>& calls)
{
    uint64_t h = 14695981039346656037ull;
    for (const std::string& c : calls)
        for (const char b : c + "\n")
            h = (h ^ uint8_t(b)) * 1099511628211ull;
    return h;
}

size_t ObjCount(const std::vector<std::string>& calls, const char* prefix)
{
    size_t n = 0;
    for (const std::string& c : calls)
        n += c.rfind(prefix, 0) == 0;
    return n;
}

// A grid of quads with texture coordinates and normals over many read blocks, groups and materials
// switching, a library, triangles, a pentagon, negative indices, a continued line, a dropped face,
// a collinear face right after a change of names, comments and unknown statements. Bad lines can
// be put in at a row.
std::string ObjParsingFile(int rows, int badRow = -1, const std::string& bad = "")
{
    const int side = 60;
    std::string text = "# a test grid\nmtllib parts.mtl\no grid\n";
    for (int r = 0; r <= rows; ++r)
        for (int c = 0; c <= side; ++c)
            text += "v " + std::to_string(c * 0.25) + " " + std::to_string(r * 0.125 - 3.7) + " " +
                    std::to_string((c * r % 7) * 0.01) + "\nvt " + std::to_string(c / double(side)) + " " +
                    std::to_string(r / double(rows)) + "\n";
    text += "vn 0 0 1\nvn 0.6 0 0.8\n";
    for (int r = 0; r < rows; ++r) {
        if (r == badRow)
            text += bad;
        if (r % 5 == 0)
            text += "g band" + std::to_string(r / 5 % 3) + "\n";
        if (r % 7 == 3)
            text += "usemtl " + std::string(r % 2 ? "red" : "blue") + "\ns " + std::to_string(r) + "\n";
        if (r % 11 == 4)
            text += "g lines\nf 1 2 3\n"; // collinear: no triangle, but its mesh is looked up
        for (int c = 0; c < side; ++c) {
            const int a = r * (side + 1) + c + 1, b = a + 1, d = a + side + 1, e = d + 1;
            const std::string n = (c + r) % 3 ? "1" : "2";
            if (c % 9 == 4)
                text += "f " + std::to_string(a) + "/" + std::to_string(a) + " " + std::to_string(b) + "/" +
                        std::to_string(b) + " " + std::to_string(e) + "/" + std::to_string(e) + "\n";
            else if (c % 13 == 6)
                text += "f -" + std::to_string(2 * (side + 1) + 1) + "//-1 -" + std::to_string(side + 1) + "//-2 \\\n -" +
                        std::to_string(side + 3) + "//-1\n";
            else if (c % 17 == 8)
                text += "f " + std::to_string(a) + "/" + std::to_string(a) + "/" + n + " " + std::to_string(b) +
                        "/99999/1 " + std::to_string(e) + "\n"; // a texture index beyond the table: dropped
            else
                text += "f " + std::to_string(a) + "/" + std::to_string(a) + "/" + n + " " + std::to_string(b) + "/" +
                        std::to_string(b) + "/" + n + " " + std::to_string(e) + "/" + std::to_string(e) + "/" + n + " " +
                        std::to_string(d) + "/" + std::to_string(d) + "/" + n + "\n";
        }
        if (r % 19 == 9)
            text += "f 1 2 " + std::to_string(side + 3) + " " + std::to_string(side + 2) + " " +
                    std::to_string(2 * side + 3) + "\nbevel off\n";
    }
    return text;
}

} // namespace

TEST(ObjParsing, AWorkerThreadCallsTheHostAsParsingBetweenTheCallsDoes)
{
    ObjTempFolder folder;
    folder.Write("parts.mtl", "newmtl red\nKd 1 0 0\nNs 20\nnewmtl blue\nKd 0 0 1\nd 0.5\n");
    const std::string whole = ObjParsingFile(120);
    const struct {
        const char* what;
        std::string text;
        int cancelAtProgress, failTriangleAt;
        int32_t result;
        uint64_t digest;
    } cases[] = {
        {"whole", whole, -1, -1, 0, 0x6564bfa5b94bb4d1},
        {"a number missing mid-file", ObjParsingFile(120, 70, "v 1 2\n"), -1, -1, 0, 0x36b6e2adb209f88d},
        {"a corner beyond the positions mid-file", ObjParsingFile(120, 50, "f 1 2 900000\n"), -1, -1, 0, 0x5b5ec8b9cf89ee22},
        {"a cut mid-line", whole.substr(0, whole.size() * 3 / 5 + 7), -1, -1, 0, 0xcfb08e8c347a0d94},
        {"the host refusing a triangle", whole, -1, 9000, 0, 0xb73050e4de0a80f9},
        {"a cancel", whole, 9, -1, kPlugErrCancelled, 0xde8fafe17fc667df},
    };
    size_t wholeTriangles = 0;
    for (const auto& c : cases) {
        const std::string path = folder.Write("grid.obj", c.text);
        const SObjLoggedRun inline_ = ObjLoggedRun(path, EObjParsing::kInline, c.cancelAtProgress, c.failTriangleAt);
        const SObjLoggedRun worker = ObjLoggedRun(path, EObjParsing::kWorker, c.cancelAtProgress, c.failTriangleAt);
        EXPECT_EQ(inline_.result, c.result) << c.what;
        EXPECT_EQ(worker.result, c.result) << c.what;
        EXPECT_FALSE(inline_.elsewhere || worker.elsewhere) << c.what;
        // The calls as the reader made them before it parsed on a thread (that reader's digests).
        EXPECT_EQ(ObjCallsDigest(inline_.calls), c.digest) << c.what;
        ASSERT_EQ(worker.calls.size(), inline_.calls.size()) << c.what;
        for (size_t i = 0; i < worker.calls.size(); ++i)
            ASSERT_EQ(worker.calls[i], inline_.calls[i]) << c.what << ", call " << i;
        // Files of this size are parsed on the worker unless told otherwise.
        EXPECT_EQ(ObjLoggedRun(path, EObjParsing::kBySize, c.cancelAtProgress, c.failTriangleAt).calls, worker.calls)
            << c.what;
        const size_t triangles = ObjCount(worker.calls, "triangle ");
        if (wholeTriangles == 0) {
            wholeTriangles = triangles;
            // Many blocks of the parser's and many progress reports; meshes by group and material.
            EXPECT_GT(triangles, 12000u);
            EXPECT_GT(ObjCount(worker.calls, "progress Reading"), 8u);
            EXPECT_GE(ObjCount(worker.calls, "create "), 6u);
            EXPECT_GT(ObjCount(worker.calls, "color "), 0u);
            EXPECT_EQ(worker.calls.back().rfind("end grid", 0), 0u);
        } else if (c.result == 0) {
            // Reading stopped mid-file and kept what came before.
            EXPECT_GT(triangles, 1000u) << c.what;
            EXPECT_LT(triangles, wholeTriangles) << c.what;
            EXPECT_EQ(worker.calls.back().rfind("end grid", 0), 0u) << c.what;
        } else {
            EXPECT_EQ(ObjCount(worker.calls, "end "), 0u);
            EXPECT_EQ(ObjCount(worker.calls, "delete "), ObjCount(worker.calls, "create "));
        }
    }
}

// The parse started before the grouping is chosen, as the import starts it while its dialog is
// shown, reads on until a statement depends on the grouping: every grouping, given after, gives
// the calls of a parse started with it. A parse never used ends without a call to the host.
TEST(ObjParsing, AParseStartedBeforeTheGroupingIsChosenWaitsForIt)
{
    ObjTempFolder folder;
    folder.Write("parts.mtl", "newmtl red\nKd 1 0 0\nnewmtl blue\nKd 0 0 1\n");
    const std::string path = folder.Write("grid.obj", ObjParsingFile(120));
    for (const int32_t mode : {kObjByMaterial, kObjByGroup, kObjByGroupAndMaterial})
        for (const EObjParsing parsing : {EObjParsing::kWorker, EObjParsing::kInline}) {
            const SObjLoggedRun now = ObjLoggedRun(path, EObjParsing::kInline, -1, -1, mode);
            const SObjLoggedRun ahead = ObjLoggedRun(path, parsing, -1, -1, mode, true);
            EXPECT_EQ(ahead.result, 0);
            EXPECT_FALSE(ahead.elsewhere);
            EXPECT_EQ(ahead.calls, now.calls) << mode;
            EXPECT_GT(ObjCount(ahead.calls, "triangle "), 12000u);
        }
    EXPECT_NE(ObjLoggedRun(path, EObjParsing::kInline, -1, -1, kObjByMaterial).calls,
              ObjLoggedRun(path, EObjParsing::kInline, -1, -1, kObjByGroup).calls);
    // Left unused, as when the dialog is cancelled: waiting for the grouping, or for a free block.
    for (const char* text : {"v 0 0 0\ng a\nv 1 1 1\n", "v 0 0 0\n"}) {
        const std::string small = folder.Write("small.obj", text);
        ObjFileParse unused(small.c_str(), EObjParsing::kWorker);
        EXPECT_EQ(unused.Result(), 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    {
        ObjFileParse unused(path.c_str(), EObjParsing::kWorker);
        unused.SetMode(kObjByMaterial);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ObjFileParse missing((folder.Path() + "/missing.obj").c_str(), EObjParsing::kWorker);
    EXPECT_EQ(missing.Result(), kPlugErrOpen);
    EXPECT_EQ(missing.Next(), nullptr);
}
