#pragma once
// A scripted terrain editor working for a document whose new objects get a test material.

#include <gtest/gtest.h>

#include <memory>

#include "fulcrum/core/ResultCodes.h"
#include "quarn/scene/3dBaseSys.h"
#include "quarn/scene/3dDocument.h"
#include "quarn/scene/tests/ObjectFixtures.h"
#include "quarn/terrain/tests/PictureCases.h"
#include "quarn/terrain/tests/TerrainEditorScript.h"

class ScriptedTerrainEditorTest : public PictureCaseTest {
protected:
    static C3dAnimBase* NewTestMaterial() { return new CTestMaterial; }

    void SetUp() override
    {
        PictureCaseTest::SetUp();
        C3dObject::sMaterialCreator = &NewTestMaterial;
        document_ = std::make_unique<C3dDocument>();
        ASSERT_TRUE(document_->EngineInit());
        editor_ = std::make_unique<CScriptedTerrainEditor>();
        editor_->document = document_.get();
    }
    void TearDown() override
    {
        editor_.reset();
        document_.reset();
        C3dObject::sMaterialCreator = nullptr;
        PictureCaseTest::TearDown();
    }
    // A terrain of side n at value v in the document's database.
    C3dHeightField* SceneTerrain(int32_t n, uint16_t v)
    {
        C3dHeightField* terrain = Terrain(n, [v](int32_t, int32_t) { return v; }).release();
        EXPECT_EQ(document_->Database()->Add(terrain), kNoErr);
        return terrain;
    }

    std::unique_ptr<C3dDocument> document_;
    std::unique_ptr<CScriptedTerrainEditor> editor_;
};
