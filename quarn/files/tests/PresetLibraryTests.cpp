/*
 * Checks how presets are named, described, looked up and stored in resource files, and how a
 * picture is copied out of one. A material preset is a pair of resources with the same id: the
 * material itself and a fixed-size description record that carries its name and text. The tests
 * build small libraries in the fixture's folder, put raw resources into them, and then run the
 * lookup, compare and open functions on the result. Scratch() is the separate spool environment
 * passed to the functions that read descriptions, and it is also where an imported picture ends
 * up.
 */
#include "quarn/files/PresetLibrary.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "fulcrum/core/MemPool.h"
#include "fulcrum/core/Random.h"
#include "fulcrum/core/tests/ResEnvFixture.h"
#include "fulcrum/imaging/Image.h"
#include "quarn/mateditors/ObjMatPresets.h"

// Both setters cut silently: 70 characters become 63 and 500 become 456. Each field keeps one more
// byte for its terminator, so the name fills bytes 0 to 63 and the text starts at byte 64.
TEST(PresetDescription, FieldsAreCutToTheirLengthsAndSurviveTheRecord)
{
    CPresetDescription d;
    d.SetName(std::string(70, 'n').c_str());
    d.SetText(std::string(500, 't').c_str());
    EXPECT_EQ(d.Name(), std::string(63, 'n'));
    EXPECT_EQ(d.Text(), std::string(456, 't'));

    uint8_t record[kPresetDescriptionSize];
    d.Encode(record);
    EXPECT_EQ(record[63], 0);  // the name's terminator
    EXPECT_EQ(record[64], 't');
    // The text's terminator: the field starts at 64 and holds 456 characters, and 64 + 456 = 520.
    EXPECT_EQ(record[520], 0);
    CPresetDescription back;
    ASSERT_TRUE(back.Decode(record, sizeof record));
    EXPECT_EQ(back.Name(), d.Name());
    EXPECT_EQ(back.Text(), d.Text());

    // A record of another size is refused; unterminated fields stop at their ends.
    EXPECT_FALSE(back.Decode(record, sizeof record - 1));
    // Now bytes 63 and 520 hold 'x' instead of a terminator. Decode has to stop by field width, or
    // the name would run on into the text.
    std::memset(record, 'x', sizeof record);
    ASSERT_TRUE(back.Decode(record, sizeof record));
    EXPECT_EQ(back.Name(), std::string(63, 'x'));
    EXPECT_EQ(back.Text(), std::string(456, 'x'));

    // Both fields still hold their long values here, so the empty results show that null clears a
    // field and does not leave it as it was.
    d.SetName(nullptr);
    d.SetText(nullptr);
    EXPECT_EQ(d.Name(), "");
    EXPECT_EQ(d.Text(), "");
}

// The suffix is added only while the name equals the reserved one. "Terranean 01" no longer equals
// "Terranean", so saving a renamed preset again does not lengthen its name. A null reserved name
// means there is nothing to avoid.
TEST(PresetDescription, AReservedNameIsMadeUniqueOnce)
{
    struct Case {
        const char* name;
        const char* reserved;
        const char* expected;
    } cases[] = {
        {"Terranean", "Terranean", "Terranean 01"},
        {"Terranean 01", "Terranean", "Terranean 01"},
        {"terranean", "Terranean", "terranean"}, // exact comparison
        {"Terranean", nullptr, "Terranean"},
    };
    for (const Case& c : cases) {
        CPresetDescription d;
        d.SetName(c.name);
        d.MakeUniqueName(c.reserved);
        EXPECT_EQ(d.Name(), c.expected) << c.name;
    }
}

TEST(PresetDescription, KindsNameTheirTypes)
{
    EXPECT_STREQ(PresetResourceType(kObjectPresets), "C3dRootObjList");
    EXPECT_STREQ(PresetPreviewType(kObjectPresets), "objprevcimage");
    EXPECT_STREQ(PresetDescriptionType(kObjectPresets), "objpresetdesc");
    EXPECT_STREQ(PresetDescriptionType(kMaterialPresets), "CPresetDescr");
    EXPECT_STREQ(PresetPreviewType(kTexturePresets), "txtprevcimage");
    // Kinds are checked at both ends: 3 and -1 give null, so a caller has to test the result
    // before using it as a type name.
    EXPECT_EQ(PresetPreviewType(3), nullptr);
    EXPECT_EQ(PresetDescriptionType(-1), nullptr);
}

class PresetIdTest : public ResEnvTest {};

TEST_F(PresetIdTest, AFreshIdIsNeitherZeroNorTaken)
{
    auto env = Open("objects.obp");
    ASSERT_TRUE(env->IsValid());
    // The generator state is global and each draw moves it on, so it is copied before the first id
    // is drawn. Restoring it later makes the second call meet the id that is already in use.
    const CRndSeed start = CRandom::gs;
    int32_t first = 0;
    ASSERT_EQ(NewObjectPresetId(first, env.get()), kNoErr);
    EXPECT_NE(first, 0);
    // With the first draw taken, the same draws give the next one.
    AddBytes(*env, CResRef("C3dRootObjList", first), "list");
    CRandom::gs = start;
    int32_t second = 0;
    ASSERT_EQ(NewObjectPresetId(second, env.get()), kNoErr);
    EXPECT_NE(second, first);
    EXPECT_NE(second, 0);
    // A missing environment is reported as an error, since there is nothing to check an id
    // against.
    EXPECT_EQ(NewObjectPresetId(second, nullptr), kErrInvalidParameter);
}

namespace {

class PresetLibraryTest : public ResEnvTest {
protected:
    // A material library whose presets are named as given (null: no description).
    void Fill(CResourceEnv& env, const std::vector<const char*>& names)
    {
        // The position in the list becomes the preset's index, and its id is 100 plus that
        // position: "Slate" at position 1 gets id 100 + 1 = 101. A null name still takes up an
        // index, because its material has been added.
        for (size_t i = 0; i < names.size(); ++i) {
            const int32_t id = int32_t(100 + i);
            AddBytes(env, CResRef("C3dBaseMaterial", id), "material");
            if (!names[i])
                continue;
            CPresetDescription d;
            d.SetName(names[i]);
            uint8_t record[kPresetDescriptionSize];
            d.Encode(record);
            // The record contains zero bytes, so its length is given explicitly. Built from the
            // pointer alone, the string would end at the name's terminator.
            AddBytes(env, CResRef("CPresetDescr", id), std::string(reinterpret_cast<char*>(record), sizeof record));
        }
    }
};

} // namespace

TEST_F(PresetLibraryTest, PresetsAreFoundAndComparedByTheirDescriptionsNames)
{
    auto env = Open("rocks.mat");
    ASSERT_TRUE(env->IsValid());
    EXPECT_EQ(FindPresetByName(env.get(), Scratch(), "C3dBaseMaterial", "Slate"), -1) << "an empty library";
    Fill(*env, {"Granite", "Slate", nullptr, "Sand", "Slate"});
    // The result is an index among the materials, not an id. "Slate" is stored at 1 and 4, and the
    // first one is returned. The preset without a description at index 2 does not stop a search
    // that goes past it.
    EXPECT_EQ(FindPresetByName(env.get(), Scratch(), "C3dBaseMaterial", "Slate"), 1);
    EXPECT_EQ(FindPresetByName(env.get(), Scratch(), "C3dBaseMaterial", "slate"), -1) << "exact comparison";
    EXPECT_EQ(FindPresetByName(env.get(), Scratch(), "C3dBaseMaterial", nullptr), -1);
    EXPECT_EQ(FindPresetByName(nullptr, Scratch(), "C3dBaseMaterial", "Slate"), -1);

    // Results follow string order from the stored name's side: "Granite" against "Marble" gives -1
    // and "Sand" against "Rock" gives 1. The separate value -2 means that no comparison was
    // possible, so callers must not treat every negative result as "sorts before".
    const struct {
        int32_t index;
        const char* name;
        int32_t expected;
    } cases[] = {
        {0, "Granite", 0}, {0, "Marble", -1}, {3, "Rock", 1}, {1, "Slate", 0},
        {5, "Slate", -2},  // the count
        {-1, "Slate", -2}, {2, "Slate", -2},  // no description
        {0, nullptr, -2},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ComparePresetName(c.index, env.get(), Scratch(), "C3dBaseMaterial", c.name), c.expected)
            << c.index << " " << (c.name ? c.name : "null");

    // A description record of another length is no description.
    AddBytes(*env, CResRef("C3dBaseMaterial", 200), "material");
    AddBytes(*env, CResRef("CPresetDescr", 200), "Short");
    // Index 5 was past the end in the table above, but the material with id 200 has now filled it.
    // The -2 therefore comes from the five-byte description, even though its bytes spell the name
    // asked for.
    EXPECT_EQ(ComparePresetName(5, env.get(), Scratch(), "C3dBaseMaterial", "Short"), -2);
    CPresetDescription d;
    // A record that exists but has the wrong length and a record that is absent give different
    // codes, so a caller can tell damage from a preset without a description.
    EXPECT_EQ(ReadPresetDescription(env.get(), Scratch(), "CPresetDescr", 200, d), kErrDamagedData);
    EXPECT_EQ(ReadPresetDescription(env.get(), Scratch(), "CPresetDescr", 999, d), kErrNotFound);

    // A texture description cut at any length is refused; one whose fields lack their
    // terminators reads 63 and 456 characters and nothing beyond them.
    const std::string full(kPresetDescriptionSize, 'd');
    // Each length gets an id of its own, from 1001 upwards, so no cut record replaces another and
    // none meets the id 300 used below.
    for (size_t n = 1; n < full.size(); ++n) {
        const int32_t cut = 1000 + int32_t(n);
        AddBytes(*env, CResRef("txtpresetdesc", cut), full.substr(0, n));
        EXPECT_EQ(ReadPresetDescription(env.get(), Scratch(), "txtpresetdesc", cut, d), kErrDamagedData) << n;
    }
    AddBytes(*env, CResRef("txtpresetdesc", 300), full);
    ASSERT_EQ(ReadPresetDescription(env.get(), Scratch(), "txtpresetdesc", 300, d), kNoErr);
    EXPECT_EQ(d.Name(), std::string(63, 'd'));
    EXPECT_EQ(d.Text(), std::string(456, 'd'));
}

TEST_F(PresetLibraryTest, ThreeMaterialLibrariesReserveANameWhichAStoredPresetAvoids)
{
    // The reserved names depend on position in this list: entries 44, 50 and 55 name the three
    // special libraries. It therefore needs at least 56 entries, and a shorter list reserves
    // nothing, as the empty one below shows.
    std::vector<std::string> files(60);
    files[50] = Path("Terrain.mat");
    files[44] = Path("Boulders.mat");
    files[55] = Path("Tropics.mat");
    const struct {
        std::string library;
        const char* reserved;
    } cases[] = {
        {Path("Terrain.mat"), "Terranean"},
        {Path("TERRAIN.MAT"), "Terranean"},  // without regard to case
        {Path("Boulders.mat"), "Mile High Boulder"},
        {Path("Tropics.mat"), "Tropical Delight"},
        {Path("Other.mat"), nullptr},
        {"", nullptr},
    };
    for (const auto& c : cases) {
        const char* got = ReservedMaterialPresetName(c.library, files);
        EXPECT_STREQ(got ? got : "", c.reserved ? c.reserved : "") << c.library;
    }
    EXPECT_EQ(ReservedMaterialPresetName(Path("Terrain.mat"), {}), nullptr) << "no list of names";

    // "Terranean" stored into the library of entry 50 is renamed once; elsewhere it stays.
    for (const bool reserving : {true, false}) {
        auto env = Open(reserving ? "Terrain.mat" : "Other.mat");
        ASSERT_TRUE(env->IsValid());
        CObjMatPresets window(kMaterialPresets, Scratch());
        // The library path and the file names are set before storing, because the reserved name is
        // worked out from them. The two passes differ only in the library, so the rename depends
        // on that alone.
        window.SetLibraryPath(Path(reserving ? "Terrain.mat" : "Other.mat"));
        window.SetPresetFileNames(files);
        window.SetAddPresetTexts("Terranean", "");
        ASSERT_EQ(window.StorePreviewAndDescription(7, env.get()), 0);
        // The rename also reaches the window's own name text, so what the user sees matches the
        // record that is read back next.
        EXPECT_EQ(window.NameText(), reserving ? "Terranean 01" : "Terranean");
        CPresetDescription stored;
        ASSERT_EQ(ReadPresetDescription(env.get(), Scratch(), "CPresetDescr", 7, stored), kNoErr);
        EXPECT_EQ(stored.Name(), window.NameText());
        // The path is the reserving library's, but the window shows objects: the kind is taken
        // into account as well as the path.
        CObjMatPresets objects(kObjectPresets, Scratch());
        objects.SetLibraryPath(Path("Terrain.mat"));
        objects.SetPresetFileNames(files);
        EXPECT_EQ(objects.ProtectedPresetName(), nullptr) << "objects reserve no name";
    }
}

TEST_F(PresetLibraryTest, AMaterialLibraryOpensForReadingWithItsMaterials)
{
    {
        // The inner block destroys both writing environments before the same files are opened for
        // reading below.
        auto env = Open("stones.mat");
        ASSERT_TRUE(env->IsValid());
        Fill(*env, {"Granite", "Slate"});
        auto other = Open("objects.obp");
        ASSERT_TRUE(other->IsValid());
        AddBytes(*other, CResRef("C3dRootObjList", 5), "list");
    }
    std::unique_ptr<CResourceEnv> env;
    std::vector<int32_t> ids;
    ASSERT_EQ(OpenMaterialPresetFile(Path("stones.mat").c_str(), env, ids), kNoErr);
    EXPECT_EQ(ids, (std::vector<int32_t>{100, 101}));
    ASSERT_NE(env, nullptr);
    // On this error the environment is open but the id list is emptied. An error code alone
    // therefore does not mean that env is null.
    EXPECT_EQ(OpenMaterialPresetFile(Path("objects.obp").c_str(), env, ids), kErrNotFound);
    EXPECT_TRUE(env && env->IsValid()) << "a library without materials stays open";
    EXPECT_TRUE(ids.empty());
    // env still holds the library opened just before, so the null afterwards shows that a failed
    // open drops the old environment too.
    EXPECT_NE(OpenMaterialPresetFile(Path("missing.mat").c_str(), env, ids), kNoErr);
    EXPECT_EQ(env, nullptr);
    WriteFile("junk.mat", "not a library at all");
    EXPECT_NE(OpenMaterialPresetFile(Path("junk.mat").c_str(), env, ids), kNoErr);
    EXPECT_EQ(env, nullptr);
}

// A picture resource comes in as an image of the application's own: its pixels read, kept in
// the scratch environment, and changed there without reaching the library. Every refusal
// leaves no image.
TEST_F(PresetLibraryTest, AnImportedPictureLivesInTheScratchEnvironmentAndEachRefusalHasItsCode)
{
    auto env = Open("brushes.vlp");
    ASSERT_TRUE(env->IsValid());
    {
        CImParms own;
        CImage picture(CImCreation(Scratch(), 2, 1), own);
        {
            // The holder is given true where pixels are written and is left at its default where
            // they are only read. It lives in a block of its own, so the hold ends before the
            // picture is added to the library.
            CHolder holder(&picture, true);
            ASSERT_TRUE(holder.IsHeld());
            picture.Get()[0] = CImVector(0xFF102030u);
            picture.Get()[1] = CImVector(0xFF405060u);
        }
        const CImParms parms(false, CImResRef(7, false), CSmRef(), &CImage::StorageP, nullptr, CSuParms::kDefaultPriority);
        ASSERT_EQ(CResourceEnv::AddResource(env.get(), &picture, parms, true), kNoErr);
    }
    const auto bind = [](int32_t id) {
        return CImParms(true, CImResRef(id, false), CSmRef(), &CImage::StorageP, &CSpoolSys::SSCFProc,
                        CSuParms::kDefaultPriority);
    };
    // A picture that cannot be held gives 0, which differs from the expected 0xFF102030, so a
    // failed hold also fails the comparison.
    const auto firstPixel = [](CImage& image) {
        CHolder holder(&image);
        return holder.IsHeld() ? image.Get()[0].Get() : 0u;
    };

    CImage* image = nullptr;
    // The creation parameters give a size of 0 by 0 and name the library's environment. The image
    // still comes back 2 units wide and belongs to the scratch environment.
    ASSERT_EQ(ImportImageResource(image, CImCreation(env.get(), 0, 0), bind(7)), kNoErr);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->SystemPhy(), Scratch());
    // Starts as true so that the false checked below has to come from the call.
    bool linked = true;
    ASSERT_TRUE(env->ResEntryIsLinked(CImResRef(7, false), linked));
    EXPECT_FALSE(linked) << "the image is no longer the library's";
    EXPECT_EQ(image->UnitsPerRow(), 2u);
    EXPECT_EQ(firstPixel(*image), 0xFF102030u);
    {
        CHolder holder(image, true);
        ASSERT_TRUE(holder.IsHeld());
        image->Get()[0] = CImVector(0xFF000000u);
    }
    // The caller owns the imported image and deletes it, after the holder above has let go of it.
    delete image;
    image = nullptr;
    ASSERT_EQ(ImportImageResource(image, CImCreation(env.get(), 0, 0), bind(7)), kNoErr);
    EXPECT_EQ(firstPixel(*image), 0xFF102030u) << "the library's picture is unchanged";
    delete image;

    // The second environment is valid and differs in its memory pool, so its refusal is about the
    // pool and not about a failed open.
    CMemPool otherPool(1u << 20, nullptr, 0);
    auto foreign = std::make_unique<CTestResEnv>(CFileSp(Path("foreign.vlp").c_str()), CFile::kPermReadWrite,
                                                 CResourceEnv::DefFormat(), CResourceEnv::DefCreator(), nullptr,
                                                 &otherPool, CSpoolSys::kSortByAccess, true, &CSpoolSys::MRCFProc,
                                                 CResourceEnv::kTablePriority, false);
    ASSERT_TRUE(foreign->IsValid());
    auto closed = Open("missing.vlp", CFile::kPermRead, true);
    ASSERT_FALSE(closed->IsValid());
    const struct {
        const char* what;
        CSpoolSys* system;
        int32_t id;
        int32_t code;
    } refusals[] = {
        {"no environment", nullptr, 7, kErrUnexpectedStatus},
        {"an environment that did not open", closed.get(), 7, kErrUnexpectedStatus},
        {"a spool environment", Scratch(), 7, kErrUnexpectedType},
        {"another memory pool", foreign.get(), 7, kErrInvalidParameter},
        {"no such picture", env.get(), 8, kErrNotFound},
    };
    for (const auto& r : refusals) {
        // A non-null marker that points at no image: the null expected afterwards must be written
        // by the call itself, which must not use the incoming value.
        image = reinterpret_cast<CImage*>(uintptr_t(1));
        EXPECT_EQ(ImportImageResource(image, CImCreation(r.system, 0, 0), bind(r.id)), r.code) << r.what;
        EXPECT_EQ(image, nullptr) << r.what;
    }
}
