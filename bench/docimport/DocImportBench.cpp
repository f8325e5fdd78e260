// doc_import_bench [folder]: whole imports into the started program's document, as the import
// command runs them (the plug-ins loaded from the program's Plugins folder, the meshes made,
// fitted, placed and prepared), beside assimp reading the same files (ReadFile, triangulated):
// - OBJ and DXF grids of 1,000,000 triangles into a new scene and into one of 10,000 spheres;
// - an OBJ grid of 100,000 triangles into both;
// - FBX (ASCII 7.4, our writer's) and COLLADA files of about 500 KB into a new scene.
// Each case runs in a program of its own (the benchmark started again with --one), so that every
// import of a large file meets the scene it names. The large files are imported once; the small
// ones three times in the same program, the least time kept (the plug-ins stay loaded from the
// first import on, as in a session), each into the scene the first import met: what an import
// added is deleted, untimed, before the next, as assimp reads each file into a scene of its own
// and frees the one before. assimp's figure is the least of three readings. Each case
// also prints the meshes it made: their count, their points and faces, and a checksum of every
// table (points, normals, texture coordinates, faces with their flags and normals), so that two
// builds can be seen to import alike, and the processor time of the importing thread beside
// assimp's (on a busy machine the wall times move far more).
//
//   doc_import_bench [folder] [--only file[:objects]]...   (default folder: the system's temporary
//   folder; --only runs the named cases alone, e.g. --only grid_1m.obj:0; --keep leaves the files
//   in the folder, for a profile of one case: doc_import_bench --one <file> <objects> <rounds>;
//   with DOC_IMPORT_ROUNDS set in the environment, --one also prints each import's wall time, the
//   page faults of the importing thread and of the process, the heap's growth, a hash of the
//   view's pixels, and what stays in use once the import's objects are deleted, to stderr)

#include <malloc.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "bench/AssimpPeer.h"
#include "bench/BenchProgram.h"
#include "bench/FbxBenchScene.h"
#include "bench/ImportBenchFiles.h"
#include "fulcrum/core/FileSp.h"
#include "fulcrum/imaging/Image.h"
#include "platform/WinShim.h"
#include "platform/scenekit/SceneKitFiles.h"
#include "quarn/controls/EditControl.h"
#include "quarn/pluginhost/PlugInCommands.h"
#include "quarn/geometry/3dTriangleMesh.h"
#include "quarn/geometry/ObjectCreators.h"
#include "quarn/scene/3dDocument.h"
#include "quarn/scene/3dObject.h"
#include "quarn/scene/Selection.h"
#include "quarn/shell/DocWindow.h"
#include "quarn/palettes/PaletteManager.h"

namespace {

std::string gDocImportFile;
int32_t gDocImportObjects = 0;
int32_t gDocImportRounds = 1;

// The processor time of the calling thread, in seconds: on a shared machine it moves far less
// than the wall time (the box tree's build threads are not counted).
double DocImportThreadSeconds()
{
    timespec t {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

// The meshes in the database from entity first on: their count, points, faces and a checksum of
// their tables (FNV-1a over the bytes of each element, in order).
std::string DocImportMeshSummary(const C3dBaseSys& database, uint32_t first)
{
    uint64_t hash = 1469598103934665603ull;
    const auto mix = [&hash](const void* data, size_t n) {
        for (size_t i = 0; i < n; ++i)
            hash = (hash ^ static_cast<const unsigned char*>(data)[i]) * 1099511628211ull;
    };
    size_t meshes = 0, points = 0, faces = 0;
    for (uint32_t i = first; i < database.Count(); ++i) {
        auto* mesh = dynamic_cast<C3dTriangleMesh*>(database.Entity(i));
        if (!mesh)
            continue;
        ++meshes;
        points += mesh->VertexCount();
        faces += mesh->FaceCount();
        const uint32_t counts[4] = {mesh->VertexCount(), mesh->NormalCount(), mesh->UVCount(), mesh->FaceCount()};
        mix(counts, sizeof counts);
        for (uint32_t k = 0; k < counts[0]; ++k)
            mix(mesh->GetVertex(k), sizeof(C3dVector));
        for (uint32_t k = 0; k < counts[1]; ++k)
            mix(mesh->GetNormal(k), sizeof(C3dVector));
        for (uint32_t k = 0; k < counts[2]; ++k)
            mix(mesh->GetUV(k), sizeof(C2Vector));
        for (uint32_t k = 0; k < counts[3]; ++k) {
            const SMeshFace& f = *mesh->GetFace(k);
            mix(f.vertex, sizeof f.vertex);
            mix(f.normal, sizeof f.normal);
            mix(f.uv, sizeof f.uv);
            mix(f.cornerFlags, sizeof f.cornerFlags);
            mix(&f.flags, sizeof f.flags);
            mix(&f.faceNormal, sizeof f.faceNormal);
        }
        C3dVector at;
        mesh->GetWorldPosition(at);
        mix(&at, sizeof at);
    }
    char text[128];
    std::snprintf(text, sizeof text, "meshes %zu points %zu faces %zu checksum %016llx", meshes, points, faces,
                  static_cast<unsigned long long>(hash));
    return text;
}

// An FNV-1a hash of the view's pixels, a 32-bit word at a time (0 without a view image), so that
// two builds can be seen to draw alike after an import.
uint64_t DocImportViewHash(const CDocWindow& doc)
{
    CImage* image = doc.ViewImage();
    if (!image)
        return 0;
    uint64_t hash = 1469598103934665603ull;
    const CiRect all = image->TotalArea();
    CImNavigator nav(image, &all, false, false);
    for (int32_t y = 0; y < nav.TotalY(); ++y)
        for (int32_t x = 0; x < nav.TotalX(); ++x)
            hash = (hash ^ nav.AtAbs(x, y)->Get()) * 1099511628211ull;
    return hash;
}

// Deletes the objects from entity first on (the import's) and draws the views again; true when
// the database is back to first entities.
bool DocImportEmpty(CDocWindow& doc, uint32_t first)
{
    C3dDocument& document = doc.Document();
    C3dBaseSys& database = *document.Database();
    ClearSelection(document.Selection());
    std::vector<C3dObject*> roots;
    for (uint32_t i = first; i < database.Count(); ++i)
        if (auto* object = dynamic_cast<C3dObject*>(database.Entity(i)); object && !object->Parent())
            roots.push_back(object);
    for (C3dObject* object : roots)
        document.DeleteObject(nullptr, object, true, 1);
    if (document.RebuildSpools(true) != 0)
        return false;
    RebuildSelection(document.Selection());
    doc.InvalidateViews(true, true);
    return doc.UpdateViews() == 0 && database.Count() == first;
}

class CDocImportBenchApp : public CBenchProgramApp {
public:
    // A plug-in's options dialog (the OBJ importer's) is answered with Return, as the user takes
    // its defaults.
    int32_t Process() override
    {
        CDocWindow* doc = PaletteManager().DocWindow();
        if (Nesting() > 0 && doc && doc->UICmF() && doc->UICmF()->Modality() > doc->Modality())
            for (HWND w = platform::NextInZOrder(0); w; w = platform::NextInZOrder(w))
                if (platform::IsWindowVisible(w) && !CEditControl::IsEditControl(w)) {
                    platform::InjectKey(w, VK_RETURN, true);
                    platform::InjectKey(w, VK_RETURN, false);
                    break;
                }
        return CBenchProgramApp::Process();
    }

    bool Measure() override
    {
        CDocWindow* doc = PaletteManager().DocWindow();
        if (!doc)
            return false;
        C3dDocument& document = doc->Document();
        for (int32_t made = 0; made < gDocImportObjects; ++made) {
            C3dObject* sphere = nullptr;
            if (CreateSphere(sphere, document.Database()) != 0 || !sphere)
                return false;
            const int32_t side = 100;
            if (sphere->PlaceAtWorldPosition(C3dVector((made % side - side / 2) * 2.5, 0.5, (made / side) * 2.5), false,
                                             false) != 0)
                return false;
        }
        if (document.RebuildSpools(false) != 0)
            return false;
        ClearSelection(document.Selection());
        // The view shows the scene before the import, as the program does once it is made.
        doc->InvalidateViews(true, true);
        if (doc->UpdateViews() != 0)
            return false;
        const CFileSp file(gDocImportFile.c_str());
        double best = 1e30, bestCpu = 1e30;
        std::string summary;
        for (int32_t round = 0; round < gDocImportRounds; ++round) {
            const uint32_t before = document.Database()->Count();
            rusage ut0 {}, us0 {};
            getrusage(RUSAGE_THREAD, &ut0);
            getrusage(RUSAGE_SELF, &us0);
            const struct mallinfo2 m0 = mallinfo2();
            const auto start = std::chrono::steady_clock::now();
            const double cpu = DocImportThreadSeconds();
            if (ImportFileIntoWindow(*doc, &file) != 0 || document.Database()->Count() == before)
                return false;
            bestCpu = std::min(bestCpu, DocImportThreadSeconds() - cpu);
            const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            best = std::min(best, wall);
            {
                rusage ut1 {}, us1 {};
                getrusage(RUSAGE_THREAD, &ut1);
                getrusage(RUSAGE_SELF, &us1);
                const struct mallinfo2 m1 = mallinfo2();
                if (std::getenv("DOC_IMPORT_ROUNDS"))
                    std::fprintf(stderr, "round %d wall %.3f ms faults thread %ld process %ld in use %+ld KB heap %+ld KB mmap %+ld KB\n",
                                 round, wall * 1e3, ut1.ru_minflt - ut0.ru_minflt, us1.ru_minflt - us0.ru_minflt,
                                 (long(m1.uordblks) - long(m0.uordblks)) / 1024, (long(m1.arena) - long(m0.arena)) / 1024,
                                 (long(m1.hblkhd) - long(m0.hblkhd)) / 1024);
                if (std::getenv("DOC_IMPORT_ROUNDS"))
                    std::fprintf(stderr, "  view %016llx\n", static_cast<unsigned long long>(DocImportViewHash(*doc)));
            }
            if (round == 0)
                summary = DocImportMeshSummary(*document.Database(), before);
            // Each round imports into the scene the first one met, as assimp reads each time into a
            // scene of its own: what the import added is deleted and the views drawn again, untimed.
            if (round + 1 < gDocImportRounds) {
                if (!DocImportEmpty(*doc, before))
                    return false;
                if (std::getenv("DOC_IMPORT_ROUNDS"))
                    std::fprintf(stderr, "  emptied: in use %+ld KB\n",
                                 (long(mallinfo2().uordblks) - long(m0.uordblks)) / 1024);
            }
        }
        std::printf("%s cpu %.6f\n%.6f\n", summary.c_str(), bestCpu, best);
        return true;
    }
};

// The least of the seconds the case's own program answered; negative on a failure.
double DocImportCase(const char* self, const std::string& file, int32_t objects, int32_t rounds, std::string& summary)
{
    int pipes[2];
    if (pipe(pipes) != 0)
        return -1;
    const pid_t child = fork();
    if (child == 0) {
        close(pipes[0]);
        (void)dup2(pipes[1], 1);
        const std::string count = std::to_string(objects), times = std::to_string(rounds);
        execl(self, self, "--one", file.c_str(), count.c_str(), times.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(pipes[1]);
    std::string out;
    char buffer[256];
    for (ssize_t got; (got = read(pipes[0], buffer, sizeof buffer)) > 0;)
        out.append(buffer, size_t(got));
    close(pipes[0]);
    int status = 0;
    (void)waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    // The last line is the figure; the program may have printed before it.
    const size_t end = out.find_last_not_of('\n');
    const size_t line = end == std::string::npos ? std::string::npos : out.find_last_of('\n', end);
    // The line before it sums up the meshes made.
    if (line != std::string::npos && line > 0) {
        const size_t before = out.find_last_of('\n', line - 1);
        summary = out.substr(before == std::string::npos ? 0 : before + 1,
                             line - (before == std::string::npos ? 0 : before + 1));
    }
    return std::atof(out.c_str() + (line == std::string::npos ? 0 : line + 1));
}

double DocImportAssimpSeconds(const std::string& file, long long& triangles, double& cpuSeconds)
{
    double best = 1e30;
    cpuSeconds = 1e30;
    for (int i = 0; i < 3; ++i) {
        const auto start = std::chrono::steady_clock::now();
        const double cpu = DocImportThreadSeconds();
        triangles = AssimpPeerTriangles(file);
        cpuSeconds = std::min(cpuSeconds, DocImportThreadSeconds() - cpu);
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

double DocImportFileMegabytes(const std::string& path)
{
    struct stat s {};
    return stat(path.c_str(), &s) == 0 ? double(s.st_size) / 1e6 : 0.0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 5 && std::strcmp(argv[1], "--one") == 0) {
        gDocImportFile = argv[2];
        gDocImportObjects = std::atoi(argv[3]);
        gDocImportRounds = std::max(1, std::atoi(argv[4]));
        return RunBenchProgram<CDocImportBenchApp>("doc_import_bench");
    }
    const char* tmp = std::getenv("TMPDIR");
    std::string base = tmp ? tmp : "/tmp";
    std::vector<std::string> only;
    bool keep = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--keep") == 0)
            keep = true;
        else if (std::strcmp(argv[i], "--only") == 0 && i + 1 < argc)
            only.push_back(argv[++i]);
        else
            base = argv[i];
    }
    // A case runs when nothing was named, or its file (with or without ":objects") was.
    const auto wanted = [&only](const std::string& name, int32_t objects) {
        if (only.empty())
            return true;
        return std::find(only.begin(), only.end(), name) != only.end() ||
               std::find(only.begin(), only.end(), name + ":" + std::to_string(objects)) != only.end();
    };
    const auto named = [&](const std::string& name) {
        return only.empty() || std::any_of(only.begin(), only.end(), [&name](const std::string& o) {
                   return o.compare(0, name.size(), name) == 0 && (o.size() == name.size() || o[name.size()] == ':');
               });
    };
    const std::string folder = base + "/doc_import_bench";
    (void)mkdir(folder.c_str(), 0700);
    struct SFile {
        std::string name;
        int side;
    };
    const std::string obj1m = folder + "/grid_1m.obj", obj100k = folder + "/grid_100k.obj",
                      dxf1m = folder + "/grid_1m.dxf", fbx = folder + "/grid_500k.fbx", dae = folder + "/grid_500k.dae";
    if (named("grid_1m.obj"))
        std::ofstream(obj1m) << ObjBenchFile(708);
    if (named("grid_100k.obj"))
        std::ofstream(obj100k) << ObjBenchFile(225);
    std::ofstream(folder + "/grid.mtl") << "newmtl ground\nKd 0.4 0.6 0.2\n";
    if (named("grid_1m.dxf"))
        std::ofstream(dxf1m) << DxfBenchFile(708);
    for (const std::string& path : {fbx, dae}) {
        if (!named(path.substr(path.find_last_of('/') + 1)))
            continue;
        scenekit::Scene scene;
        FbxBenchScene(scene, 36);
        if (!scenekit::WriteSceneFile(path, path.substr(path.size() - 3), scene)) {
            std::printf("cannot write %s\n", path.c_str());
            return 1;
        }
    }
    const struct {
        const std::string* file;
        int32_t objects;
        int32_t rounds;
    } cases[] = {{&obj1m, 0, 1},   {&obj1m, 10000, 1}, {&dxf1m, 0, 1},   {&dxf1m, 10000, 1},
                 {&obj100k, 0, 3}, {&obj100k, 10000, 3}, {&fbx, 0, 3},   {&dae, 0, 3}};
    std::printf("%-16s %8s %10s %8s %11s %11s %9s\n", "file", "MB", "triangles", "objects", "document_s", "assimp_s",
                "vs_assimp");
    for (const auto& c : cases) {
        const std::string name = c.file->substr(c.file->find_last_of('/') + 1);
        if (!wanted(name, c.objects))
            continue;
        long long triangles = 0;
        double assimpCpu = 0;
        const double assimp = DocImportAssimpSeconds(*c.file, triangles, assimpCpu);
        std::string summary;
        const double ours = DocImportCase(argv[0], *c.file, c.objects, c.rounds, summary);
        if (ours < 0) {
            std::printf("%-16s import failed\n", name.c_str());
            continue;
        }
        std::printf("%-16s %8.2f %10lld %8d %11.3f %11.3f %9.2f\n", name.c_str(), DocImportFileMegabytes(*c.file),
                    triangles, c.objects, ours, assimp, ours / assimp);
        // The summary ends with the import thread's processor seconds.
        const size_t cpuAt = summary.rfind(" cpu ");
        const double cpu = cpuAt == std::string::npos ? 0.0 : std::atof(summary.c_str() + cpuAt + 5);
        std::printf("  %s, assimp cpu %.6f, cpu ratio %.2f\n", summary.c_str(), assimpCpu,
                    assimpCpu > 0 ? cpu / assimpCpu : 0.0);
        std::fflush(stdout);
    }
    if (keep)
        return 0;
    for (const std::string& path : {obj1m, obj100k, dxf1m, fbx, dae, folder + "/grid.mtl"})
        (void)std::remove(path.c_str());
    (void)rmdir(folder.c_str());
    return 0;
}
