#pragma once
// A scene document on the scratch application, its engine started, for tests that work on a
// whole document.

#include <gtest/gtest.h>

#include <memory>

#include "fulcrum/appl/tests/ScratchApplTest.h"
#include "quarn/scene/3dDocument.h"

class SceneDocumentTest : public ScratchApplTest {
protected:
    void SetUp() override
    {
        ScratchApplTest::SetUp();
        doc_ = std::make_unique<C3dDocument>();
        ASSERT_TRUE(doc_->EngineInit());
    }
    void TearDown() override
    {
        doc_.reset();
        ScratchApplTest::TearDown();
    }

    std::unique_ptr<C3dDocument> doc_;
};
