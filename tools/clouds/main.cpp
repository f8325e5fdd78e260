// quarn-clouds: writes the cloud file, the resource file from which a new document's sky takes
// its two cloud textures by name (the document window's "cloud texture names" list names them
// and the file).
//   quarn-clouds -o OUT.dat
// The file holds two "C3dTexture" resources, "high clouds" (the upper layer) and "low clouds"
// (the lower one): each a fractal noise of five octaves read as a value, stretched by its
// filter so that the sky shows between the clouds. The same program always writes the same
// bytes.

#include <cstdio>
#include <filesystem>
#include <string>

#include "fulcrum/core/FileSp.h"
#include "fulcrum/core/QuarnDataFile5.h"
#include "fulcrum/core/ResRef.h"
#include "fulcrum/core/ResourceEnv.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/SpoolSys.h"
#include "quarn/material/3dTexture.h"
#include "quarn/scene/ResourceEntityStore.h"
#include "tools/uires/ScratchAppl.h"

namespace {

struct SCloudLayer {
    const char* name;
    int32_t id;
    float frequency;  // the cloud plane's coordinates are small: a few units across the sky
    float gain;       // value filter clamp(gain x + bias)
    float bias;
};

// Base noise 6 over all three coordinates, five octaves of the default combiner.
constexpr int32_t kCloudNoise = 6 << 2 | 2 | 5 << 8;
constexpr SCloudLayer kCloudLayers[] = {
    {"high clouds", 1, 300.0f, 2.2f, -0.7f},
    {"low clouds", 2, 150.0f, 2.5f, -1.1f},
};

int32_t StoreCloudTexture(CResourceEnv& env, CSpoolSys* scratch, const SCloudLayer& layer)
{
    C3dTexture texture;
    texture.SetDefaults();
    texture.data.componentCount = 1;
    texture.data.wantedOutputs = kTextureOutputValue;
    STextureComponent& c = texture.data.components[0];
    c.outputKinds = kTextureOutputValue;
    c.noise.code = kCloudNoise;
    c.noise.frequency[0] = c.noise.frequency[1] = c.noise.frequency[2] = layer.frequency;
    c.filter = STextureFilter{7, 0, layer.gain, layer.bias};
    texture.PrepareEvaluation(false);
    texture.SetResourceId(layer.id);
    CResourceEntityStore store(&env, scratch);
    if (const int32_t error = texture.AddResEntries(store))
        return error;
    CResRef ref("C3dTexture", layer.id);
    ref.SetName(layer.name);
    return env.SetResEntryName(ref) ? kNoErr : kErrGeneric;
}

int32_t WriteCloudFile(const std::string& output, CSpoolSys* scratch)
{
    const std::string part = output + ".part";
    std::error_code ignored;
    std::filesystem::remove(part, ignored);
    {
        CResourceEnv env(CFileSp(part.c_str()), CFile::kPermReadWrite, CResourceEnv::DefFormat(),
                         CResourceEnv::DefCreator(), CResourceEnv::DefType(), nullptr, CSpoolSys::kSortByAccess,
                         true, &CSpoolSys::MRCFProc, CResourceEnv::kTablePriority, false);
        if (!env.IsValid())
            return env.ResResult() ? env.ResResult() : kErrGeneric;
        for (const SCloudLayer& layer : kCloudLayers)
            if (const int32_t error = StoreCloudTexture(env, scratch, layer))
                return error;
    }
    // One block per entry, in slot order, with no free space.
    CQuarnDataFile5 file{CFileSp(part.c_str())};
    if (const int32_t error = file.Rebuild(nullptr, 0))
        return error;
    std::filesystem::rename(part, output);
    return kNoErr;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3 || std::string(argv[1]) != "-o") {
        std::fprintf(stderr, "usage: quarn-clouds -o OUT.dat\n");
        return 2;
    }
    const std::string output = argv[2];
    return RunInScratchAppl("quarn-clouds", [&](CSpoolSys* scratch) {
        if (const int32_t error = WriteCloudFile(output, scratch)) {
            std::fprintf(stderr, "quarn-clouds: cannot write %s (code %d)\n", output.c_str(), error);
            std::error_code ignored;
            std::filesystem::remove(output + ".part", ignored);
            return 1;
        }
        return 0;
    });
}
