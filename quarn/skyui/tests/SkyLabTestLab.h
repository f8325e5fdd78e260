#pragma once
// A sky lab for tests: every control of the four pages built in code under one root (sliders
// with their bar, text and trough, text fields, checks, items and the sphere elements with
// images), the page lists filled from the control table, and the pointer, pop-up and menus
// scripted.

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "fulcrum/appl/tests/ScratchApplTest.h"
#include "fulcrum/core/MemPool.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/imaging/FoStyle.h"
#include "fulcrum/imaging/Image.h"
#include "fulcrum/ui/ImElement.h"
#include "fulcrum/ui/TxElement.h"
#include "quarn/skyui/SkyLab.h"
#include "quarn/skyui/SkyLabSliders.h"

class CTestSkyLab : public CSkyLab {
public:
    std::deque<C2iVector> moves;  // pointer positions the drag loop will see, then release
    std::vector<C2iVector> warps;
    int hidden = 0;
    struct SPopup {
        CElement* element;
        std::string name;
        float value;
    };
    std::vector<SPopup> popups;
    bool popupVisible = false;
    int popupsAccepted = 0;
    int32_t menuChoice = 0;
    std::vector<std::pair<int32_t, bool>> menuChecks;

    bool TrackPointer(C2iVector& now) override
    {
        if (moves.empty())
            return false;
        now = moves.front();
        moves.pop_front();
        return true;
    }
    C2iVector PointerLocation() const override { return warps.empty() ? C2iVector() : warps.back(); }
    void MovePointer(const C2iVector& where) override { warps.push_back(where); }
    void HidePointer(bool hide) override { hidden += hide ? 1 : -1; }
    int32_t ShowValuePopup(CElement* element, const char* name, float value) override
    {
        popups.push_back({element, name ? name : "", value});
        return kNoErr;
    }
    bool ValuePopupVisible() const override { return popupVisible; }
    void CloseValuePopup(bool accept) override
    {
        popupVisible = false;
        popupsAccepted += accept ? 1 : 0;
    }
};

class SkyLabTest : public ScratchApplTest {
protected:
    void SetUp() override
    {
        if (!CMemPool::Objects())
            CMemPool::Initialize(0, 0, 1u << 30);
        ScratchApplTest::SetUp();
        rootElement = std::make_unique<CElement>(CElemCreate(CiRect(0, 0, 600, 800)));
        rootElement->SetName("edit skyfog");
        lab.root = rootElement.get();
    }
    void TearDown() override
    {
        lab.root = nullptr;
        rootElement.reset();
        ScratchApplTest::TearDown();
    }

    template <class E>
    E* Add(CElement& parent, E* child, const char* name)
    {
        child->SetName(name);
        EXPECT_EQ(parent.AddDescendent(child, 20), kNoErr);
        return child;
    }
    CImage* NewImage(uint32_t w, uint32_t h)
    {
        CImParms parms;
        return new CImage(CImCreation(appl_->SpoolEnv(), w, h), parms);
    }
    CTxElement* NewText(CElement& parent, const char* name, const CiRect& where)
    {
        auto* text = Add(parent, new CTxElement(CElemCreate(where)), name);
        EXPECT_EQ(text->SetTxStyle(new CFoStyle(), true, false, false, false), kNoErr);
        return text;
    }
    // A slider as the lab lays it out: a 100-pixel bar over its trough and the number.
    CElement* NewSlider(CElement& parent, const char* name, int32_t top = 0)
    {
        auto* slider = Add(parent, new CElement(CElemCreate(CiRect(top, 0, top + 20, 160))), name);
        Add(*slider, new CImElement(CElemCreate(CiRect(0, 10, 10, 110))), "slider bar");
        NewText(*slider, "slider text", CiRect(10, 120, 20, 160));
        Add(*slider, new CImElement(CElemCreate(CiRect(0, 10, 10, 110))), "slider bar back");
        return slider;
    }
    // An image element of that size with its own image.
    CImElement* NewPicture(CElement& parent, const char* name, int32_t w, int32_t h)
    {
        auto* element = Add(parent, new CImElement(CElemCreate(CiRect(0, 0, h, w))), name);
        EXPECT_EQ(element->SetImage(NewImage(uint32_t(w), uint32_t(h)), false, true, false, false, false), kNoErr);
        return element;
    }
    // Every control of the value table, each page's under its container, the shared text fields
    // at the root; the page lists filled in table order.
    void BuildControls()
    {
        CElement* pages[kSkyLabPageCount] = {};
        for (int32_t p = 0; p < kSkyLabPageCount; ++p) {
            const std::string name = "tab " + std::to_string(p + 1) + " container";
            pageNames[p] = name;
            pages[p] = Add(*rootElement, new CElement(CElemCreate(CiRect(0, 0, 600, 800))), pageNames[p].c_str());
        }
        for (int32_t i = 0; i < kSkyLabControlCount; ++i) {
            const SSkyLabControl& row = kSkyLabControls[i];
            CElement* element = lab.Find(row.name);
            if (!element) {
                const bool text = std::string(row.name).find(" text") != std::string::npos;
                const bool shared = std::string(row.name) == "azimuth text" || std::string(row.name) == "altitude text";
                CElement& parent = shared ? *rootElement : *pages[row.page - 1];
                element = text ? static_cast<CElement*>(NewText(parent, row.name, CiRect(0, 0, 16, 40)))
                               : NewSlider(parent, row.name);
            }
            (void)element->SetUserData0(row.index);
            (void)element->SetUserData2(reinterpret_cast<intptr_t>(static_cast<CSkyLab*>(&lab)));
            auto& list = lab.controls[size_t(row.page - 1)];
            if (list.size() <= size_t(row.index))
                list.resize(size_t(row.index) + 1);
            list[size_t(row.index)] = element;
        }
    }

    // Makes page p current and numbers the shared text fields for it, as the window does.
    void SetPage(int32_t p)
    {
        lab.page = p;
        for (int32_t i = 0; i <= kSkyLabPageLastIndex[p - 1]; ++i)
            (void)lab.controls[size_t(p - 1)][size_t(i)]->SetUserData0(i);
    }

    std::unique_ptr<CElement> rootElement;
    std::string pageNames[kSkyLabPageCount];
    CTestSkyLab lab;
};
