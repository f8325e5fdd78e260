/*
 * Checks the two settings blocks, the document's and the family's, as fixed-size records that are
 * converted between memory and their stored bytes. The tests send a block through its storage
 * procedure with a preserve or restore message, using a plain memory block as the stored side, and
 * then compare byte offsets or record fields. The last two tests go through a resource file
 * instead: blocks are added to it and creators build new ones from it, or report an error and a
 * null result. Records are read and written while a CHolder holds their block.
 */
#include "quarn/scene/DocSettings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fulcrum/core/MemBlock.h"
#include "fulcrum/core/MemPool.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/tests/ResEnvFixture.h"

namespace {

// Supplies the round trip used by the tests: Save turns a block into bytes, Load feeds bytes to a
// block. Both take the storage procedure as a parameter, so one pair of templates serves both
// record types.
class DocSettingsTest : public ResEnvTest {
protected:
    // Loads a big-endian record into a block through its storage procedure.
    template <class Block>
    bool Load(Block& block, const std::vector<uint8_t>& stored, bool (*storage)(CSpoolMem*, CSpoolMem::EStorageMsg, void*))
    {
        // The buffer gets the size of the given bytes, not the record's size, so that a test can
        // pass a record that is too short.
        CMemBlock buffer(uint32_t(stored.size()), CMemPool::Objects(), false);
        // An empty vector may return a null data pointer, which memcpy must not be given even for
        // zero bytes.
        if (!stored.empty())
            std::memcpy(buffer.Get(), stored.data(), stored.size());
        return storage(&block, CSpoolMem::kSmRestorePersistent, &buffer);
    }
    template <class Block>
    std::vector<uint8_t> Save(Block& block, bool (*storage)(CSpoolMem*, CSpoolMem::EStorageMsg, void*))
    {
        CMemBlock buffer(Block::kSize, CMemPool::Objects(), false);
        // EXPECT and not ASSERT, because a fatal assertion returns without a value and this
        // function has to return one.
        EXPECT_TRUE(storage(&block, CSpoolMem::kSmPreservePersistent, &buffer));
        const auto* bytes = reinterpret_cast<const uint8_t*>(buffer.Get());
        return std::vector<uint8_t>(bytes, bytes + Block::kSize);
    }
};

// Reads the stored word as an integer first, so the byte order is dealt with by Get32, and then
// copies its bits into a float. The stored word 0x40200000 gives 2.5.
float FloatAt(const std::vector<uint8_t>& bytes, size_t at)
{
    const uint32_t w = Get32(bytes, at);
    float f;
    std::memcpy(&f, &w, 4);
    return f;
}

// The reverse of FloatAt: 0.5 has the bits 0x3F000000 and is put down as that word.
void PutFloat(std::vector<uint8_t>& bytes, size_t at, float f)
{
    uint32_t w;
    std::memcpy(&w, &f, 4);
    Put32(bytes, at, w);
}

} // namespace

TEST_F(DocSettingsTest, BlocksHaveTheirRecordSizeAndStartZeroed)
{
    CDocSettings doc(CSuCreation(Scratch(), 7));
    CFamSettings fam(CSuCreation(Scratch(), 0));
    ASSERT_TRUE(doc.IsValid());
    ASSERT_TRUE(fam.IsValid());
    EXPECT_EQ(doc.Size(), 416u);
    EXPECT_EQ(fam.Size(), 1728u);
    CHolder holdDoc(&doc), holdFam(&fam);
    ASSERT_TRUE(holdDoc.IsHeld() && holdFam.IsHeld());
    // One run of zeros as long as the larger record serves both comparisons; the document's uses
    // its first 416 bytes.
    const std::string zeros(1728, '\0');
    EXPECT_EQ(std::memcmp(doc.Get(), zeros.data(), 416), 0);
    EXPECT_EQ(std::memcmp(fam.Get(), zeros.data(), 1728), 0);
}

TEST_F(DocSettingsTest, DocumentRecordIsStoredBigEndianWithTheReservedBytesLeftAlone)
{
    CDocSettings doc(CSuCreation(Scratch(), 0));
    {
        // The inner scope ends the hold before Save passes the block to its storage procedure.
        CHolder holder(&doc, true);
        ASSERT_TRUE(holder.IsHeld());
        SDocSettings* r = doc.Record();
        r->renderWidth = 640;
        r->renderRight = -3;
        // Element 5 is expected at byte 52, so with four-byte elements the array starts at 52 - 5
        // * 4 = 32, right after renderRight at 28.
        r->progress[5] = 0x01020304;
        r->duration = 2.5f;
        r->optimizerCode = 0x62737054; // 'bspT'
        r->filterType = 2;
        // A nonzero value in memory, so that the zero found at stored byte 228 shows that the byte
        // was skipped and not copied.
        r->reserved[0] = 0xAB;
    }
    std::vector<uint8_t> stored = Save(doc, &DocSettingsStorage);
    EXPECT_EQ(Get32(stored, 8), 640u);
    // -3 as a 32-bit two's complement word.
    EXPECT_EQ(Get32(stored, 28), 0xFFFFFFFDu);
    EXPECT_EQ(Get32(stored, 52), 0x01020304u);
    EXPECT_EQ(FloatAt(stored, 60), 2.5f);
    EXPECT_EQ(Get32(stored, 176), 0x62737054u);
    EXPECT_EQ(Get32(stored, 224), 2u);
    EXPECT_EQ(stored[228], 0) << "reserved bytes are not written";

    // Loading keeps the block's reserved bytes.
    CDocSettings back(CSuCreation(Scratch(), 0));
    {
        CHolder holder(&back, true);
        ASSERT_TRUE(holder.IsHeld());
        back.Record()->reserved[1] = 0x5A;
    }
    // The version was not set in the source record. Records older than kDocSettingsVersion have
    // their filterType replaced by 0, so the stored 2 comes back only with this version in place.
    Put32(stored, 152, kDocSettingsVersion);
    // Stored byte 229 belongs to reserved[1]. It differs from the 0x5A already in the block, so
    // the check at the end can tell which of the two survived.
    stored[229] = 0x77;
    ASSERT_TRUE(Load(back, stored, &DocSettingsStorage));
    CHolder holder(&back);
    ASSERT_TRUE(holder.IsHeld());
    EXPECT_EQ(back.Record()->renderWidth, 640);
    EXPECT_EQ(back.Record()->renderRight, -3);
    EXPECT_EQ(back.Record()->duration, 2.5f);
    EXPECT_EQ(back.Record()->filterType, 2);
    EXPECT_EQ(back.Record()->reserved[1], 0x5A);
}

// The stored bytes are the same in each round except for the version word, so a difference in the
// loaded fields comes from the version alone. With 0x60200 the stored thread mode 2 becomes 1 and
// the stored ray count 3 becomes 7; with 0x60300 the thread mode stays 2 while the rays still
// become 7.
TEST_F(DocSettingsTest, OlderRecordsGetTheThreadModeAndAntialiasingDefaults)
{
    struct Case {
        uint32_t version;
        int32_t threadMode;
        int32_t rays;
        float radius, tolerance;
        int32_t filter;
    };
    const Case cases[] = {
        {0x60200, 1, 7, 1.0f, 15.0f, 0},          // before threads and antialiasing settings
        {0x60300, 2, 7, 1.0f, 15.0f, 0},          // threads stored, antialiasing not yet
        {kDocSettingsBetaVersion, 2, 7, 1.0f, 15.0f, 0},
        {kDocSettingsVersion, 2, 3, 0.5f, 4.0f, 1}, // as stored
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> stored(416, 0);
        Put32(stored, 152, c.version);
        // Thread mode at 196, then rays, radius, tolerance and filter from 212 on. Their values
        // differ from the defaults, or a replaced field would look like a kept one.
        Put32(stored, 196, 2);
        Put32(stored, 212, 3);
        PutFloat(stored, 216, 0.5f);
        PutFloat(stored, 220, 4.0f);
        Put32(stored, 224, 1);
        CDocSettings doc(CSuCreation(Scratch(), 0));
        ASSERT_TRUE(Load(doc, stored, &DocSettingsStorage));
        CHolder holder(&doc);
        ASSERT_TRUE(holder.IsHeld());
        const SDocSettings& r = *doc.Record();
        // Filling in defaults does not raise the version: the record keeps the number it was
        // stored with.
        EXPECT_EQ(r.version, c.version);
        EXPECT_EQ(r.threadMode, c.threadMode) << std::hex << c.version;
        EXPECT_EQ(r.antialiasRays, c.rays) << std::hex << c.version;
        EXPECT_EQ(r.antialiasRadius, c.radius) << std::hex << c.version;
        EXPECT_EQ(r.antialiasTolerance, c.tolerance) << std::hex << c.version;
        EXPECT_EQ(r.filterType, c.filter) << std::hex << c.version;
    }
}

// The layout is 25 colours of four bytes, then 25 names of 65 bytes: 100 + 1625 = 1725, which
// leaves three bytes up to the record size of 1728. Colour 24 is therefore at byte 96 and name 24
// at 100 + 24 * 65 = 1660.
TEST_F(DocSettingsTest, FamilyRecordSwapsOnlyItsColours)
{
    CFamSettings fam(CSuCreation(Scratch(), 0));
    {
        CHolder holder(&fam, true);
        ASSERT_TRUE(holder.IsHeld());
        fam.Record()->colours[0] = 0x00FF8000;
        fam.Record()->colours[24] = 0x00000001;
        std::memset(fam.Record()->names[3], 'n', 64); // a full-width name is stored in full
        fam.Record()->names[3][64] = 0;
        std::strcpy(fam.Record()->names[24], "lights");
    }
    std::vector<uint8_t> stored = Save(fam, &FamSettingsStorage);
    EXPECT_EQ(Get32(stored, 0), 0x00FF8000u);
    EXPECT_EQ(Get32(stored, 96), 1u);
    // The string is built up to the first zero byte, so a match on exactly 64 characters also
    // proves that the terminator at the 65th place was stored.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&stored[100 + 3 * 65])), std::string(64, 'n'));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&stored[100 + 24 * 65])), "lights");

    CFamSettings back(CSuCreation(Scratch(), 0));
    ASSERT_TRUE(Load(back, stored, &FamSettingsStorage));
    CHolder holder(&back);
    ASSERT_TRUE(holder.IsHeld());
    EXPECT_EQ(back.Record()->colours[0], 0x00FF8000u);
    EXPECT_EQ(back.Record()->colours[24], 1u);
    EXPECT_STREQ(back.Record()->names[24], "lights");
}

// The document record is one byte short; the 100 bytes for the family record cover its colours but
// none of its names. Both loads must fail and leave the format error in the block's result.
TEST_F(DocSettingsTest, ShortPersistentDataIsRefused)
{
    CDocSettings doc(CSuCreation(Scratch(), 0));
    CFamSettings fam(CSuCreation(Scratch(), 0));
    EXPECT_FALSE(Load(doc, std::vector<uint8_t>(415, 0), &DocSettingsStorage));
    EXPECT_EQ(doc.SmResult(), kErrInvalidFormat);
    EXPECT_FALSE(Load(fam, std::vector<uint8_t>(100, 0), &FamSettingsStorage));
    EXPECT_EQ(fam.SmResult(), kErrInvalidFormat);
    // A restore message without a buffer is refused through the return value.
    EXPECT_FALSE(DocSettingsStorage(&doc, CSpoolMem::kSmRestorePersistent, nullptr));
    uint32_t size = 0;
    // For the size message the data pointer is a uint32_t that receives the stored size, not a
    // memory block.
    ASSERT_TRUE(DocSettingsStorage(&doc, CSpoolMem::kSmPersistentSize, &size));
    EXPECT_EQ(size, 416u);
    ASSERT_TRUE(FamSettingsStorage(&fam, CSpoolMem::kSmPersistentSize, &size));
    EXPECT_EQ(size, 1728u);
}

TEST_F(DocSettingsTest, CreatorsReadTheResourcesOfAScene)
{
    auto env = Open("scene.res");
    ASSERT_TRUE(env->IsValid());
    {
        CDocSettings doc(CSuCreation(Scratch(), 0));
        CFamSettings fam(CSuCreation(Scratch(), 0));
        {
            CHolder holdDoc(&doc, true), holdFam(&fam, true);
            ASSERT_TRUE(holdDoc.IsHeld() && holdFam.IsHeld());
            doc.Record()->renderWidth = 800;
            doc.Record()->renderHeight = 600;
            // With an older version the load could replace the thread mode set below: 0x60200
            // turns 2 into 1.
            doc.Record()->version = kDocSettingsVersion;
            doc.Record()->threadMode = 2;
            fam.Record()->colours[7] = 0x123456;
            std::strcpy(fam.Record()->names[7], "trees");
        }
        ASSERT_EQ(CResourceEnv::AddResource(env.get(), &doc, CDocSetParms(false, CDocSetResRef()), false), kNoErr);
        ASSERT_EQ(CResourceEnv::AddResource(env.get(), &fam, CFamSetParms(false, CFamSetResRef()), false), kNoErr);
    }

    CDocSetParms docParms(true, CDocSetResRef());
    CDocSettings* doc = reinterpret_cast<CDocSettings*>(1);
    ASSERT_EQ(CreateDocSettings(doc, CSuCreation(env.get(), 0), docParms), kNoErr);
    // The test owns what the creator returned. The pointer is declared after env, so the block is
    // destroyed before the environment it was created in.
    std::unique_ptr<CDocSettings> ownDoc(doc);
    ASSERT_NE(doc, nullptr);
    {
        CHolder holder(doc);
        ASSERT_TRUE(holder.IsHeld());
        EXPECT_EQ(doc->Record()->renderWidth, 800);
        EXPECT_EQ(doc->Record()->renderHeight, 600);
        EXPECT_EQ(doc->Record()->threadMode, 2);
    }
    CFamSetParms famParms(true, CFamSetResRef());
    CFamSettings* fam = nullptr;
    ASSERT_EQ(CreateFamilySettings(fam, CSuCreation(env.get(), 0), famParms), kNoErr);
    std::unique_ptr<CFamSettings> ownFam(fam);
    // Declared after ownFam, so the hold ends before the block is deleted.
    CHolder holder(fam);
    ASSERT_TRUE(holder.IsHeld());
    EXPECT_EQ(fam->Record()->colours[7], 0x123456u);
    EXPECT_STREQ(fam->Record()->names[7], "trees");
}

TEST_F(DocSettingsTest, CreatorsRefuseWhatIsNoSceneResource)
{
    auto env = Open("broken.res");
    ASSERT_TRUE(env->IsValid());
    // A document settings resource whose record is cut short.
    AddBytes(*env, CDocSetResRef(), std::string(40, 'x'));

    struct Case {
        const char* what;
        CSpoolSys* system;
        const CResRef ref;
        int32_t expected; // 0: any failure code
    };
    const Case cases[] = {
        {"no environment", nullptr, CDocSetResRef(), kErrInvalidParameter},
        {"not a resource environment", Scratch(), CDocSetResRef(), kErrUnexpectedType},
        {"no such resource", env.get(), CFamSetResRef(), 0},
        {"a record of the wrong size", env.get(), CDocSetResRef(), 0},
    };
    for (const Case& c : cases) {
        CDocSetParms parms(true, c.ref);
        // A non-null start value, so that the null found afterwards must have been written by the
        // creator. A null start would hide a creator that leaves its output alone when it fails.
        CDocSettings* out = reinterpret_cast<CDocSettings*>(1);
        const int32_t code = CreateDocSettings(out, CSuCreation(c.system, 0), parms);
        EXPECT_EQ(out, nullptr) << c.what;
        if (c.expected)
            EXPECT_EQ(code, c.expected) << c.what;
        else
            EXPECT_NE(code, kNoErr) << c.what;
    }
    // No family resource was added to this environment, so the second creator is tested on an
    // absent resource too.
    CFamSetParms parms(true, CFamSetResRef());
    CFamSettings* fam = reinterpret_cast<CFamSettings*>(1);
    EXPECT_NE(CreateFamilySettings(fam, CSuCreation(env.get(), 0), parms), kNoErr);
    EXPECT_EQ(fam, nullptr);
}
