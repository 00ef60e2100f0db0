/*
 * Opens one window per test on a headless backend and lets the test drive it with key presses and
 * result lists. The helpers that change the window run the backend until it is idle, so a test
 * reads a settled state. The row queries return indices into rows(), which compare directly with
 * plain index lists.
 */
#pragma once

#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "core/Localisation.hpp"
#include "support/CScopedEnvironment.hpp"
#include "ui/CUI.hpp"
#include "ui/UITestSupport.hpp"

// A window on a headless backend, opened and drawn once, with the helpers its tests share.
class CUITestBase : public testing::Test {
protected:
    void SetUp() override {
        registerTranslations();
        locale.set("LANG", "en_US.UTF-8");
        ui = Zudorozid::Memory::makeShared<CUI>(openOnStart(), parts());
        ASSERT_TRUE(ui->ready());
        ui->prepare();
        headless.backend->runUntilIdle();
    }
    void TearDown() override {
        // The window goes while the backend and configuration still exist; the idle run then works
        // off whatever its release left pending.
        ui.reset();
        headless.backend->runUntilIdle();
    }
    virtual bool openOnStart() const { return true; }
    virtual SWindowParts parts() const { return programParts(); }

    void key(uint32_t keysym) {
        headless.backend->pressKey(keysym);
        headless.backend->runUntilIdle();
    }
    void show(size_t n) {
        ui->updateResults(makeResults(n, &journal));
        headless.backend->runUntilIdle();
    }
    // Indices of the rows in the results column, in column order.
    std::vector<size_t> attachedRows() const {
        // Children are the outer loop, so a column holding the roots of rows 2 and 0 gives {2, 0}.
        // A child that is no row's root is skipped.
        std::vector<size_t> out;
        for (const auto& child : ui->resultsColumn()->children())
            for (size_t i = 0; i < ui->rows().size(); ++i)
                if (ui->rows()[i]->root() == child)
                    out.push_back(i);
        return out;
    }
    std::vector<size_t> activeRows() const {
        std::vector<size_t> out;
        for (size_t i = 0; i < ui->rows().size(); ++i)
            if (ui->rows()[i]->active())
                out.push_back(i);
        return out;
    }
    static std::vector<size_t> iota(size_t n) {
        std::vector<size_t> v(n);
        for (size_t i = 0; i < n; ++i)
            v[i] = i;
        return v;
    }

    TestSupport::CScopedEnvironment locale;
    CTempConfig config;
    CHeadlessOverride headless;
    Zudorozid::Memory::CSharedPointer<CUI> ui;
    // Results from show() keep a raw pointer to this, so TearDown must release the window first.
    std::vector<std::string> journal;
};
