/*
 * Runs a whole scene document on the scratch application: engine start, table rebuilds, evaluation
 * over time, paste and undo, selection, and resetting the sky. Objects are put into the document's
 * database or its clipboard, an operation is run, and the results are read from the tables, the
 * undo manager or counters kept in the test objects. Those objects override the virtual calls the
 * document makes, count them, and mostly pass them on to the real implementation. The tables are
 * not refilled by adding an object, so tests that read them call RebuildSpools first or use an
 * operation such as Paste that leaves them filled.
 */
#include "quarn/scene/3dDocument.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "fulcrum/appl/tests/ScratchApplTest.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/SpoolMem.h"
#include "fulcrum/imaging/Image.h"
#include "quarn/scene/CreateAction.h"
#include "quarn/scene/FloatColorBuffer.h"
#include "quarn/render/NullOptimizer.h"
#include "quarn/scene/Optimizer.h"
#include "quarn/scene/tests/ObjectFixtures.h"

namespace {

// An object of any family that counts its direct evaluations and tracking notifications.
class CSceneObject : public CTestObject {
public:
    // The type goes to the base class and type_ stays 0, which makes TypeCode ask the base.
    CSceneObject(const char (&family)[5], const char (&type)[5]) : CTestObject(type), family_(FourCC(family)) {}
    uint32_t FamilyCode() const override { return family_; }
    // The constructor wants character arrays, but a copy has only the codes at hand. It is built
    // with placeholder literals, and then both codes are overwritten with this object's own. The
    // counters of the new object start from zero.
    C3dObject* CreatorCallback() const override
    {
        auto* o = new CSceneObject("3dob", "sphr");
        o->family_ = family_;
        o->type_ = TypeCode();
        return o;
    }
    // Zero means that no code was set on this object, so the one given to the base class holds.
    uint32_t TypeCode() const override { return type_ ? type_ : CTestObject::TypeCode(); }
    int32_t EvaluateAtTime(const double* t, uint8_t* changed, int32_t channel) override
    {
        ++evaluations;
        return C3dObject::EvaluateAtTime(t, changed, channel);
    }
    // Counts before making the object, which lets a test tell an instance from a plain copy: both
    // end in CreatorCallback, but this count rises only on the way through here. It is mutable
    // because the method is const.
    C3dObject* NewSameClass() const override
    {
        ++instancesMade;
        return CreatorCallback();
    }
    int32_t NotifyChanged(uint32_t serial, uint32_t what) override
    {
        // Code 7 is counted as a renewed aim at a tracked object; code 6 carries a serial, which
        // is kept for comparison. Both still reach the base class.
        if (what == 7)
            ++aimed;
        if (what == 6)
            changedSerial = serial;
        return C3dObject::NotifyChanged(serial, what);
    }
    // Driven by a plain field, so a test can hide an object without touching its flags.
    bool IsVisible() const override { return visible; }
    // Reports success without calling the base class, so the selection code runs on and the tests
    // see just the number of calls.
    int32_t ShowHandles() override
    {
        ++shown;
        return kNoErr;
    }
    int32_t HideHandles() override
    {
        ++hidden;
        return kNoErr;
    }

    int evaluations = 0;
    int aimed = 0;
    mutable int instancesMade = 0;
    uint32_t changedSerial = 0;
    int shown = 0;
    int hidden = 0;
    bool visible = true;

private:
    uint32_t family_;
    uint32_t type_ = 0;
};

// Stands for an object whose copy cannot be made. Its creator returns null, which Paste reports as
// kErrOutOfMemory.
class CUncopyable : public CSceneObject {
public:
    CUncopyable() : CSceneObject("3dob", "cone") {}
    C3dObject* CreatorCallback() const override { return nullptr; }
};

// Used for the sky and the sun, which the document holds outside its database, to count how often
// an evaluation reaches them.
class CCountingEntity : public CTestEntity {
public:
    int evaluations = 0;
    int32_t EvaluateAtTime(const double* t, uint8_t* changed, int32_t channel) override
    {
        ++evaluations;
        return C3dAnimBase::EvaluateAtTime(t, changed, channel);
    }
};

// Plain function with the signature that C3dObject::sMaterialCreator expects.
C3dAnimBase* DocumentNewTestMaterial()
{
    return new CTestMaterial;
}

// Starts the engine for each test, with a material creator installed and the evaluation flags
// cleared. Both are global state, so TearDown puts them back for the tests that follow.
class DocumentTest : public ScratchApplTest {
protected:
    void SetUp() override
    {
        ScratchApplTest::SetUp();
        C3dObject::sMaterialCreator = &DocumentNewTestMaterial;
        gEvaluationFlags = 0;
        doc_ = std::make_unique<C3dDocument>();
        ASSERT_TRUE(doc_->EngineInit());
    }
    void TearDown() override
    {
        // The document goes first, while the application it was started on and the material
        // creator are still there.
        doc_.reset();
        C3dObject::sMaterialCreator = nullptr;
        gEvaluationFlags = 0;
        ScratchApplTest::TearDown();
    }

    // A null database stands for the document's own; the paste tests pass the clipboard instead.
    // The type defaults to a sphere, for tests in which just the family matters.
    CSceneObject* Add(const char (&family)[5], const char (&type)[5] = "sphr", C3dBaseSys* db = nullptr)
    {
        auto* o = new CSceneObject(family, type);
        EXPECT_EQ((db ? db : doc_->Database())->Add(o), kNoErr);
        return o;
    }

    // Copies the pointers out while the table is held, so the result stays usable after the hold
    // ends. An entry may be null: the object table ends with one when no camera is set.
    static std::vector<C3dBase*> Entries(C3dBaseSpoolTable& table)
    {
        CHolder hold(&table);
        std::vector<C3dBase*> out;
        for (uint32_t i = 0; i < table.Used(); ++i)
            out.push_back(*table[i]);
        return out;
    }

    std::unique_ptr<C3dDocument> doc_;
};

// A database whose block cannot be brought back into memory once refused is set.
class CDocumentRefusingDatabase : public C3dBaseSys {
public:
    // Starts as false so that the engine can start and the first objects can be added; a test
    // switches it on afterwards.
    bool refuse = false;
    bool Allocate() override { return !refuse && C3dBaseSys::Allocate(); }
};

// Puts the refusing database in place of the normal one. CreateBaseSys is a virtual hook, so
// EngineInit needs no change.
class CRefusingDocument : public C3dDocument {
public:
    C3dBaseSys* CreateBaseSys(uint32_t, uint32_t) override { return new CDocumentRefusingDatabase; }
};

} // namespace

TEST_F(DocumentTest, EngineInitialisationMakesTheRenderTargetsAndDefaults)
{
    EXPECT_EQ(GetCurrentDocument(), doc_.get());
    ASSERT_NE(doc_->Database(), nullptr);
    ASSERT_NE(doc_->Clipboard(), nullptr);
    ASSERT_NE(doc_->RenderImage(), nullptr);
    EXPECT_EQ(doc_->RenderImage()->UnitsPerRow(), 540u);
    EXPECT_EQ(doc_->RenderImage()->TotalRows(), 405u);
    EXPECT_TRUE(doc_->RenderImage()->DoesSubscribe());
    EXPECT_EQ(doc_->RenderImage()->SystemPhy(), appl_->SpoolEnv());
    ASSERT_NE(doc_->RenderBuffer(), nullptr);
    EXPECT_NE(doc_->RenderBuffer()->pixels, nullptr);
    EXPECT_EQ(doc_->RenderBuffer()->width, 540);
    EXPECT_EQ(doc_->RenderBuffer()->height, 405);

    C3dRaytraceParm& p = *doc_->GetRaytraceParm();
    EXPECT_EQ(p.ObjectTable(), &doc_->ObjectTable());
    EXPECT_EQ(p.LightTable(), &doc_->LightTable());
    EXPECT_EQ(p.FlaggedLightTable(), &doc_->FlaggedLightTable());
    EXPECT_EQ(p.EnvParm(), &doc_->EnvParm());
    EXPECT_EQ(doc_->EnvParm().flags, 0x180C23AFu);
    // The five words are compared as one vector, so a failure prints the whole row.
    EXPECT_EQ(std::vector<uint32_t>(p.optionWords, p.optionWords + 5), (std::vector<uint32_t>{1, 1, 4, 8, 1}));
    EXPECT_EQ(p.progress[0], 16);
    EXPECT_EQ(p.radius, 1.0);
    EXPECT_EQ(p.tolerance, 15.0);
    EXPECT_EQ(p.extraAASamples, 7);
    EXPECT_EQ(p.closingWord, 1);
    EXPECT_EQ(gDefaultRenderThreadCount, DefaultRenderThreadCount(GetProcessorCount()));
    EXPECT_TRUE(SelectionRecordValid(doc_->Selection()));
    EXPECT_FALSE(SelectionRecordValid(SSelectionRecord()));

    // Half the processors, at most eight counted, and never no thread at all.
    const std::pair<uint32_t, uint32_t> threads[] = {{0, 1}, {1, 1}, {2, 1}, {3, 1}, {8, 4}, {12, 4}};
    // Worked through: 3 halves to 1, 12 counts as 8 and gives 4, and 0 or 1 would halve to 0 and
    // is raised to 1.
    for (const auto& [processors, expected] : threads)
        EXPECT_EQ(DefaultRenderThreadCount(processors), expected) << processors;

    EXPECT_EQ(doc_->OptimizerCode(), 0u);
    // Joined with OR, the result is 0 only if the three options are 0.
    EXPECT_EQ(doc_->OptionA() | doc_->OptionB() | doc_->OptionC(), 0);
    EXPECT_EQ(doc_->OptionWordC(), 0u);
    EXPECT_FALSE(doc_->SceneBoxValid());
    EXPECT_EQ(doc_->SceneBox().max.x, 0.0);
    EXPECT_EQ(doc_->TopSelection().Used(), 0u);

    const std::string longTitle(100, 't');
    doc_->SetTitle(longTitle.c_str());
    // The title keeps 63 of the 100 characters.
    EXPECT_EQ(std::string(doc_->GetTitle()), longTitle.substr(0, 63));

    // The settings records are blocks of the application's spool system.
    for (CSubscriber* settings : {static_cast<CSubscriber*>(doc_->GetDocSettings()),
                                  static_cast<CSubscriber*>(doc_->GetFamilySettings())}) {
        EXPECT_TRUE(settings->IsValid());
        EXPECT_EQ(settings->SystemPhy(), appl_->SpoolEnv());
    }
    EXPECT_EQ(C3dCompanionHost::sCurrent, doc_.get());
    ASSERT_NE(doc_->HandleManager(), nullptr);
    EXPECT_EQ(doc_->HandleManager()->TableCount(), 1u) << "only its own table";
    EXPECT_EQ(doc_->GetDocSettings()->Size(), 416u);
    EXPECT_EQ(doc_->GetFamilySettings()->Size(), 1728u);
}

TEST_F(DocumentTest, RebuildingTheTablesSortsEntitiesByFamily)
{
    ASSERT_EQ(doc_->RebuildSpools(false), kNoErr);
    // The object table keeps its last place for the scene camera even when the database is empty,
    // hence one null entry and not an empty table.
    EXPECT_EQ(Entries(doc_->ObjectTable()), (std::vector<C3dBase*>{nullptr}));  // no camera yet

    CSceneObject* a = Add("3dob");
    CSceneObject* flagged = Add("lght", "cone");
    CSceneObject* camera = Add("camr", "camr");
    CSceneObject* plain = Add("lght", "sphr");
    auto* material = new CTestMaterial;
    ASSERT_EQ(doc_->Database()->Add(material), kNoErr);
    C3dObject::SetStateFlags(C3dObject::kFlaggedLight, flagged, true);
    doc_->SetCurrentCamera(camera);
    ASSERT_EQ(doc_->RebuildSpools(true), kNoErr);
    EXPECT_EQ(Entries(doc_->CameraTable()), (std::vector<C3dBase*>{camera}));
    EXPECT_EQ(Entries(doc_->LightTable()), (std::vector<C3dBase*>{flagged, plain}));
    EXPECT_EQ(Entries(doc_->FlaggedLightTable()), (std::vector<C3dBase*>{flagged}));
    // Objects and lights stand in database order, and the camera comes last although it was added
    // before the plain light. The material belongs to none of the families and appears in no
    // table.
    EXPECT_EQ(Entries(doc_->ObjectTable()), (std::vector<C3dBase*>{a, flagged, plain, camera}));
}

TEST_F(DocumentTest, AFailedRebuildKeepsTheEarlierTables)
{
    CRefusingDocument doc;
    ASSERT_TRUE(doc.EngineInit());
    // The cast holds because CRefusingDocument creates this class for its databases.
    auto* db = static_cast<CDocumentRefusingDatabase*>(doc.Database());
    auto* a = new CSceneObject("3dob", "sphr");
    ASSERT_EQ(db->Add(a), kNoErr);
    ASSERT_EQ(doc.RebuildSpools(false), kNoErr);
    ASSERT_EQ(db->Add(new CSceneObject("lght", "sphr")), kNoErr);
    // Purging drops the block from memory, so the next rebuild has to allocate it again and runs
    // into the refusal. Without the purge the block would still be there and the refusal might go
    // unnoticed.
    ASSERT_TRUE(db->Purge());
    db->refuse = true;
    EXPECT_EQ(doc.RebuildSpools(false), kErrOutOfMemory);
    // The result of the first rebuild: the object and the empty camera place. The light added
    // since then is in neither table.
    EXPECT_EQ(Entries(doc.ObjectTable()), (std::vector<C3dBase*>{a, nullptr}));
    EXPECT_TRUE(Entries(doc.LightTable()).empty());
    // The document is destroyed at the end of the test and gets a working database back for that.
    db->refuse = false;
}

TEST_F(DocumentTest, ARebuildRefillsOnlyTheTablesWhoseEntriesChanged)
{
    CSceneObject* first = Add("3dob");
    CSceneObject* light = Add("lght", "cone");
    CSceneObject* camera = Add("camr", "camr");
    ASSERT_EQ(doc_->RebuildSpools(false), kNoErr);
    C3dBaseSpoolTable* const tables[] = {&doc_->CameraTable(), &doc_->ObjectTable(), &doc_->LightTable(),
                                         &doc_->FlaggedLightTable()};
    // The address of a table's memory serves as its identity: if it is the same before and after a
    // rebuild, the table is taken as kept. It is read under a hold.
    const auto block = [](C3dBaseSpoolTable* table) {
        CHolder hold(table);
        return static_cast<const void*>(table->Get());
    };
    // What each table lists, worked out from the database alone.
    const auto expected = [this] {
        // In the order of the tables array: cameras, objects, lights, flagged lights. A light goes
        // into the second and the third list, and into the fourth as well if it is flagged.
        std::vector<std::vector<C3dBase*>> lists(4);
        C3dBaseSys& db = *doc_->Database();
        for (uint32_t i = 0; i < db.Count(); ++i) {
            C3dBase* e = db.Entity(i);
            const uint32_t family = e->FamilyCode();
            if (family == FourCC("camr"))
                lists[0].push_back(e);
            if (family == FourCC("3dob") || family == FourCC("lght"))
                lists[1].push_back(e);
            if (family == FourCC("lght")) {
                lists[2].push_back(e);
                if (static_cast<C3dObject*>(e)->StateFlags() & C3dObject::kFlaggedLight)
                    lists[3].push_back(e);
            }
        }
        // Added after the walk so that it comes last, and added even when it is null, as it is
        // until the step that sets the scene camera.
        lists[1].push_back(doc_->SceneCamera());
        return lists;
    };
    CSceneObject* added = nullptr;
    const struct {
        const char* change;
        std::function<void()> make;
        // Adding a light gives 2 | 4 = 6, since lights are listed among the objects too. Setting
        // the scene camera gives 2, because just the last entry of the object table changes.
        unsigned changed;  // a bit per table: cameras, objects, lights, flagged lights
    } steps[] = {
        {"nothing", [] {}, 0},
        {"a light flagged", [&] { C3dObject::SetStateFlags(C3dObject::kFlaggedLight, light, true); }, 8},
        {"an object added", [&] { added = Add("3dob"); }, 2},
        {"a light added", [&] { Add("lght", "sphr"); }, 2 | 4},
        {"an object removed", [&] { ASSERT_EQ(doc_->Database()->Remove(first, true, false), kNoErr); }, 2},
        {"the scene camera set", [&] { doc_->SetCurrentCamera(camera); }, 2},
        {"a camera added", [&] { Add("camr", "camr"); }, 1},
        {"the flag cleared", [&] { C3dObject::SetStateFlags(C3dObject::kFlaggedLight, light, false); }, 8},
        {"nothing again", [] {}, 0},
    };
    // The steps build on one another: each starts from the tables the one before has left, so
    // their order matters.
    for (const auto& step : steps) {
        SCOPED_TRACE(step.change);
        const void* before[4];
        for (int t = 0; t < 4; ++t)
            before[t] = block(tables[t]);
        step.make();
        ASSERT_EQ(doc_->RebuildSpools(true), kNoErr);
        const auto lists = expected();
        for (int t = 0; t < 4; ++t) {
            EXPECT_EQ(Entries(*tables[t]), lists[size_t(t)]) << "table " << t;
            // The shift binds tighter than the mask, so this picks the bit of table t. With
            // changed = 8 the bit is set for t = 3, and tables 0 to 2 must keep their blocks. For
            // a changed table just the entries are checked, since a refill may reuse the address.
            if (!(step.changed >> t & 1u)) {
                EXPECT_EQ(block(tables[t]), before[t]) << "table " << t << " kept as it was";
            }
        }
    }
    // The object is made inside a step, so this confirms that the step ran.
    EXPECT_NE(added, nullptr);
}

TEST_F(DocumentTest, EvaluationReachesRootsTheCameraAndTrackers)
{
    CCountingEntity sky, sun;
    doc_->SetSky(&sky);
    doc_->SetSunLight(&sun);
    CSceneObject* root = Add("3dob");
    CSceneObject* child = Add("3dob");
    CSceneObject* holder = Add("3dob");
    CSceneObject* camera = Add("camr", "camr");
    CSceneObject* tracker = Add("3dob");
    // Three parentless objects result: root with child, holder with camera, and tracker alone. The
    // child tracks the tracker object, so the child is the one that has to aim again.
    ASSERT_EQ(root->AddChild(child), kNoErr);
    ASSERT_EQ(holder->AddChild(camera), kNoErr);
    ASSERT_EQ(child->SetTrackTarget(tracker), kNoErr);
    doc_->SetCurrentCamera(camera);
    ASSERT_EQ(doc_->RebuildSpools(false), kNoErr);

    doc_->SetAutoKey(true);  // objects are evaluated in animation mode
    ASSERT_EQ(doc_->SetTime(2.0, true), kNoErr);
    EXPECT_EQ(doc_->Clock().AnimationTime(), 2.0);
    EXPECT_EQ(sky.evaluations, 1);
    EXPECT_EQ(sun.evaluations, 1);
    EXPECT_EQ(root->evaluations, 1);
    EXPECT_EQ(child->evaluations, 1);   // by its parent only
    EXPECT_EQ(camera->evaluations, 2);  // as the current camera, and by its parent
    EXPECT_EQ(child->aimed, 1);         // the tracking object aims again
    EXPECT_EQ(tracker->aimed, 0);
    EXPECT_EQ(root->PreviewStale(), 1);

    // With this flag set the sky and the sun are left out, so their counts stay at 1 while the
    // root's goes up to 2.
    gEvaluationFlags = 1;
    ASSERT_EQ(C3dDocument::EvaluateAtCurrentTime(doc_.get(), nullptr), kNoErr);
    EXPECT_EQ(sky.evaluations, 1);
    EXPECT_EQ(sun.evaluations, 1);
    EXPECT_EQ(root->evaluations, 2);

    // Keys are recorded only in animation mode.
    doc_->SetAutoKey(false);
    // An arbitrary start value: finding 7 again shows that the call returned without writing to
    // it, which a start value of 0 could not show.
    uint8_t changed = 7;
    EXPECT_EQ(doc_->RecordKeysAtCurrentTime(&changed), kNoErr);
    EXPECT_EQ(changed, 7);
    EXPECT_FALSE(root->Timelines().HasTimeline(2));
    doc_->SetAutoKey(true);
    EXPECT_EQ(doc_->RecordKeysAtCurrentTime(&changed), kNoErr);
    EXPECT_EQ(changed, 1);
    EXPECT_TRUE(root->Timelines().HasTimeline(2));
    // The sky and the sun are locals of this test, while the document lives until TearDown, so it
    // must let go of them here.
    doc_->SetSky(nullptr);
    doc_->SetSunLight(nullptr);
}

TEST_F(DocumentTest, PasteCopiesParentlessObjectsAndLightsAsOneUndoableCreation)
{
    C3dBaseSys* clip = doc_->Clipboard();
    // The clipboard gets four entities: a group, its member, a light and a camera. Three are
    // expected in the database, because the member comes along with its group and the camera is
    // left behind.
    CSceneObject* group = Add("3dob", "grou", clip);
    CSceneObject* member = Add("3dob", "sphr", clip);
    ASSERT_EQ(group->AddChild(member), kNoErr);
    CSceneObject* light = Add("lght", "cone", clip);
    Add("camr", "camr", clip);
    ASSERT_EQ(doc_->Paste(), kNoErr);

    C3dBaseSys* db = doc_->Database();
    ASSERT_EQ(db->Count(), 3u);  // the group's copy with its member's copy, and the light's
    auto* action = dynamic_cast<CCreateAction*>(doc_->UndoManager().LastAction());
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->Objects().Used(), 3u);
    const C3dObjectTable& selected = doc_->SelectionTable();
    // Two selected against three created: the member's copy is reached through its group and is
    // not selected by itself.
    ASSERT_EQ(selected.Used(), 2u);
    EXPECT_EQ((*selected[0])->TypeCode(), FourCC("grou"));
    EXPECT_EQ((*selected[1])->FamilyCode(), FourCC("lght"));
    EXPECT_EQ((*selected[0])->CountChildren(false), 1u);
    // The light's copy is already listed, without a call to RebuildSpools in the test.
    EXPECT_EQ(Entries(doc_->LightTable()).size(), 1u);
    (void)light;

    // Undo takes the copies out again.
    ASSERT_EQ(action->Undo(), kNoErr);
    EXPECT_EQ(db->Count(), 0u);
}

TEST_F(DocumentTest, PastedInstancesStayInstancesAndCopiesLoseTheCopyMark)
{
    C3dBaseSys* clip = doc_->Clipboard();
    CSceneObject* plain = Add("3dob", "cube", clip);
    CSceneObject* instance = Add("3dob", "sphr", clip);
    instance->SetMaterial(new CTestMaterial);  // an instance shares its original's material
    // Both originals carry the copy mark, but just the second is an instance, so the marks that
    // are dropped and kept can be told apart.
    C3dObject::SetStateFlags(C3dObject::kCopiedStateBit, plain, true);
    C3dObject::SetStateFlags(C3dObject::kCopiedStateBit | C3dObject::kIsInstance, instance, true);
    const uint32_t serialBefore = C3dObject::NextSerial();

    ASSERT_EQ(doc_->Paste(), kNoErr);
    C3dBaseSys* db = doc_->Database();
    ASSERT_EQ(db->Count(), 2u);
    // The copies stand in the order of their originals on the clipboard: the cube first, then the
    // instance.
    auto* plainCopy = dynamic_cast<CSceneObject*>(db->GetEntry(0)->entity);
    auto* instanceCopy = dynamic_cast<CSceneObject*>(db->GetEntry(1)->entity);
    ASSERT_NE(plainCopy, nullptr);
    ASSERT_NE(instanceCopy, nullptr);
    EXPECT_EQ(plain->instancesMade, 0);
    EXPECT_EQ(instance->instancesMade, 1);
    EXPECT_FALSE(plainCopy->StateFlags() & C3dObject::kIsInstance);
    EXPECT_TRUE(instanceCopy->StateFlags() & C3dObject::kIsInstance);
    // The same pointer, not an equal material: the instance goes on sharing it after the paste.
    EXPECT_EQ(instanceCopy->Material(), instance->Material());
    for (CSceneObject* copy : {plainCopy, instanceCopy}) {
        EXPECT_FALSE(copy->StateFlags() & C3dObject::kCopiedStateBit);
        // changedSerial starts at 0 and is set by a notification with code 6, so this fails both
        // when no notification came and when it carried an old serial.
        EXPECT_GT(copy->changedSerial, serialBefore);  // a new serial, told as a change
        EXPECT_TRUE(copy->Flags() & C3dObject::kSelected);
    }
    EXPECT_EQ(doc_->SelectionTable().Used(), 2u);
}

// The camera is skipped without an error, and the paste still posts its action, with an empty
// object list. A caller cannot take the presence of an undo action as proof that something was
// created.
TEST_F(DocumentTest, PastingOnlyACameraPostsAnEmptyCreation)
{
    Add("camr", "camr", doc_->Clipboard());
    ASSERT_EQ(doc_->Paste(), kNoErr);
    auto* action = dynamic_cast<CCreateAction*>(doc_->UndoManager().LastAction());
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->Objects().Used(), 0u);
    EXPECT_EQ(doc_->Database()->Count(), 0u);
    EXPECT_EQ(doc_->SelectionTable().Used(), 0u);

    C3dDocument::ClearClipboard(doc_.get());
    EXPECT_EQ(doc_->Clipboard()->Count(), 0u);
    EXPECT_EQ(doc_->Paste(), kNoErr);  // an empty clipboard pastes nothing
}

TEST_F(DocumentTest, AFailedPasteLeavesNoCopiesBehind)
{
    // The first object is copied with its member; the second cannot be copied.
    C3dBaseSys* clip = doc_->Clipboard();
    CSceneObject* group = Add("3dob", "grou", clip);
    ASSERT_EQ(group->AddChild(Add("3dob", "sphr", clip)), kNoErr);
    ASSERT_EQ(clip->Add(new CUncopyable), kNoErr);
    EXPECT_EQ(doc_->Paste(), kErrOutOfMemory);
    // By the time the second object fails, the group and its member can be copied already. A count
    // of 0 means that finished copies are taken out again, and no undo action is left that would
    // refer to them.
    EXPECT_EQ(doc_->Database()->Count(), 0u);
    EXPECT_EQ(doc_->UndoManager().LastAction(), nullptr);
    // The group, its member and the uncopyable object: the clipboard is untouched and could be
    // pasted again.
    EXPECT_EQ(clip->Count(), 3u);
}

TEST_F(DocumentTest, SelectionKeepsThePrimaryFirstAndListsKinds)
{
    CSceneObject* a = Add("3dob", "cube");
    CSceneObject* b = Add("3dob", "cube");
    CSceneObject* locked = Add("3dob", "tmsh");
    CSceneObject* stone = Add("3dob", "tmsh");
    CSceneObject* off = Add("3dob", "cone");
    C3dObject::SetAttributeFlag(C3dObject::kStone, stone, true);
    for (C3dObject* o : {a, b, locked})
        C3dObject::SetObjectFlags(C3dObject::kSelected, o, true);
    // Set after the selected flag, so the object is selected and not pickable at once, and the
    // rebuild has to leave it out.
    C3dObject::SetObjectFlags(0x10, locked, true);  // not pickable
    ASSERT_EQ(doc_->RebuildSpools(false), kNoErr);
    SSelectionRecord& s = doc_->Selection();
    C3dObjectTable& list = doc_->SelectionTable();

    // The list is seeded with b alone. In database order a would come first, so b at the front
    // afterwards shows that the rebuild respects the earlier primary object.
    ASSERT_TRUE(list.Grow(b, 1));  // b was the primary object
    ASSERT_EQ(RebuildSelection(s), kNoErr);
    ASSERT_EQ(list.Used(), 2u);
    EXPECT_EQ(*list[0], b);
    EXPECT_EQ(*list[1], a);
    // Neither call is made for the object that is not pickable, whereas the unselected one has its
    // handles hidden once.
    EXPECT_EQ(locked->shown + locked->hidden, 0);
    EXPECT_EQ(off->hidden, 1);

    b->visible = false;  // a hidden primary gives way to the next
    ASSERT_EQ(RebuildSelection(s), kNoErr);
    ASSERT_EQ(list.Used(), 1u);
    EXPECT_EQ(*list[0], a);
    // The rebuild has already dropped b from the list, so deselecting it returns 1 and not kNoErr;
    // a is still listed and is removed.
    EXPECT_EQ(DeselectObject(b, s), 1);
    EXPECT_EQ(DeselectObject(a, s), kNoErr);
    EXPECT_FALSE(a->Flags() & C3dObject::kSelected);
    EXPECT_EQ(list.Used(), 0u);

    CVCRSelector& selector = s.typeSelector;
    const struct {
        int32_t kind;
        // Both cubes are expected under kind 10 although b is still hidden here, so this listing
        // does not depend on visibility. Kind 4 lists stone but not locked, which has the same
        // type, and kind 20 matches nothing in the scene.
        std::vector<C3dObject*> expected;
    } kinds[] = {{10, {a, b}}, {4, {stone}}, {12, {off}}, {20, {}}};
    for (const auto& k : kinds) {
        ASSERT_EQ(SelectObjectsOfType(selector, k.kind), kNoErr);
        std::vector<C3dObject*> got;
        for (uint32_t i = 0; i < selector.results.Used(); ++i)
            got.push_back(*selector.results[i]);
        EXPECT_EQ(got, k.expected) << k.kind;
    }
    EXPECT_EQ(ObjectKindIndex(locked), CVCRSelector::kNoKind);

    // Selecting an object makes its kind current with the cursor on it; hidden objects are
    // refused.
    EXPECT_EQ(SelectObject(s, b, true), 0u);
    b->visible = true;
    EXPECT_NE(SelectObject(s, b, true), 0u);
    EXPECT_EQ(selector.kind, 10);
    // Kind 10 lists a and then b, so the cursor stands on index 1.
    EXPECT_EQ(selector.cursor, 1);
    ClearSelection(s);
    EXPECT_FALSE(b->Flags() & C3dObject::kSelected);
}

TEST_F(DocumentTest, TheSkyIsResetAndKeyedAtZeroInAnimationMode)
{
    CTestEntity sky;
    sky.values[1] = 4.0;
    doc_->SetSky(&sky);
    ASSERT_EQ(doc_->ResetSky(), kNoErr);
    EXPECT_STREQ(sky.Name(), "current sky");
    // Outside animation mode the reset records no keys.
    EXPECT_EQ(sky.Timelines().Count(), 0u);

    doc_->SetAutoKey(true);
    // The clock stands at 3.0 so that a key at the current time could be told from one at zero.
    // The key must be at 0.0, while 3.0 turns up as the key duration.
    doc_->Clock().SetAnimationTime(3.0);
    ASSERT_EQ(doc_->ResetSky(), kNoErr);
    EXPECT_EQ(doc_->Clock().KeyDuration(), 3.0);
    ASSERT_TRUE(sky.Timelines().HasTimeline(1));
    EXPECT_EQ(sky.Timelines().Timeline(1)->FirstKeyTime(), 0.0);
    // The sky is a local, so the document gives it up before it goes out of scope.
    doc_->SetSky(nullptr);

    // The held optimizer becomes the render parameters' one.
    CNullOptimizer optimizer;
    doc_->SetHeldOptimizer(&optimizer);
    ASSERT_EQ(doc_->InstallHeldOptimizer(), kNoErr);
    EXPECT_EQ(doc_->GetRaytraceParm()->Optimizer(), &optimizer);
    // The optimizer is a local as well, and the render parameters outlive it.
    doc_->GetRaytraceParm()->SetOptimizer(nullptr);
}
