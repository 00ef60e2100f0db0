#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "core/CConfigManager.hpp"
#include "core/Localisation.hpp"
#include "platform/toolkit/CHeadlessBackend.hpp"
#include "platform/toolkit/IBackend.hpp"
#include "query/CQueryProcessor.hpp"
#include "query/IFinderResult.hpp"
#include "query/SFinderResult.hpp"
#include "support/CScopedEnvironment.hpp"
#include "support/CTempDir.hpp"
#include "ui/CUI.hpp"
#include "ui/SWindowParts.hpp"
#include "ui/SettingChecks.hpp"

// A result that records its runs in a shared journal, so tests see the order of effects.
class CJournalResult : public IFinderResult {
public:
    CJournalResult(std::string value, std::vector<std::string>* journal)
        : m_value(std::move(value)), m_journal(journal) {}

    uint8_t type() const override { return 3; }
    void run() override {
        if (m_journal)
            m_journal->push_back("run " + m_value);
    }
    std::span<const std::string_view> fuzzables() const override { return {}; }
    std::string_view value() const override { return m_value; }

private:
    std::string m_value;
    std::vector<std::string>* m_journal;
};

inline std::vector<SFinderResult> makeResults(size_t n, std::vector<std::string>* journal = nullptr,
                                              const std::string& prefix = "item") {
    std::vector<SFinderResult> out;
    for (size_t i = 0; i < n; ++i) {
        const std::string v = prefix + std::to_string(i);
        out.push_back({v, "", Zudorozid::Memory::makeShared<CJournalResult>(v, journal), std::nullopt, false, {}});
    }
    return out;
}

// A private configuration home for one test; removed again, and the variable restored, afterwards.
class CTempConfig {
public:
    explicit CTempConfig(const std::string& contents = "") {
        std::filesystem::create_directories(dir() / "tessaly");
        std::ofstream(dir() / "tessaly" / "tessaly.conf") << contents;
        m_env.set("XDG_CONFIG_HOME", dir().string());
        SettingChecks::install();
        g_pConfigManager = Zudorozid::Memory::makeShared<CConfigManager>();
        g_pConfigManager->reload();
    }
    ~CTempConfig() { g_pConfigManager.reset(); }
    const std::filesystem::path& dir() const { return m_dir.path(); }

private:
    CTempDir m_dir; // outlives the manager and the variable pointing at it
    TestSupport::CScopedEnvironment m_env;
};

// Makes the next IBackend::create() return a headless backend, and undoes it afterwards.
class CHeadlessOverride {
public:
    explicit CHeadlessOverride(bool loadFonts = true)
        : backend(Vazarovizid::IBackend::createHeadless({1.0, loadFonts})) {
        Vazarovizid::IBackend::setCreateOverride(backend);
    }
    ~CHeadlessOverride() { Vazarovizid::IBackend::setCreateOverride(nullptr); }

    Zudorozid::Memory::CSharedPointer<Vazarovizid::CHeadlessBackend> backend;
};

// The parts these tests' windows work with: the program's query processor and configuration.
// Built after the configuration, which a test may replace.
inline SWindowParts programParts() {
    SWindowParts parts;
    parts.queries = g_pQueryProcessor;
    parts.configuration = g_pConfigManager;
    return parts;
}

// Finds exactly the names that start with "found-", and counts the lookups.
class CFakeIcons : public Vazarovizid::ISystemIconProvider {
public:
    class CDescription : public Vazarovizid::ISystemIconDescription {
    public:
        CDescription(std::string name, bool found) : m_name(std::move(name)), m_found(found) {}
        bool found() const override { return m_found; }
        const std::string& name() const override { return m_name; }
        const std::string& path() const override { return m_name; }
        cairo_surface_t* surface(int) override { return nullptr; }

    private:
        std::string m_name;
        bool m_found;
    };

    Zudorozid::Memory::CSharedPointer<Vazarovizid::ISystemIconDescription> lookupIcon(const std::string& name,
                                                                                      int) override {
        ++lookups;
        return Zudorozid::Memory::makeShared<CDescription>(name, name.starts_with("found-"));
    }
    int lookups = 0;
};

class CFakeIconBackend : public Vazarovizid::CHeadlessBackend {
public:
    CFakeIconBackend() : CHeadlessBackend(Vazarovizid::SHeadlessOptions{}) {}
    Zudorozid::Memory::CSharedPointer<Vazarovizid::ISystemIconProvider> systemIcons() override { return icons; }
    Zudorozid::Memory::CSharedPointer<CFakeIcons> icons = Zudorozid::Memory::makeShared<CFakeIcons>();
};

// Rows that only show a label (no result behind them, no icon column).
inline std::vector<SFinderResult> labels(const std::vector<std::string>& texts) {
    std::vector<SFinderResult> out;
    for (const auto& t : texts)
        out.push_back({t, "", nullptr, std::nullopt, false, {}});
    return out;
}

// A window built with the configuration `conf` on a headless backend (by default one of
// `scale`), opened and drawn once.
class CTestPanel {
public:
    explicit CTestPanel(const std::string& conf = "", double scale = 1.0,
                        Zudorozid::Memory::CSharedPointer<Vazarovizid::CHeadlessBackend> headless = nullptr)
        : config(conf), backend(headless ? headless : Vazarovizid::IBackend::createHeadless({scale, true})) {
        registerTranslations();
        Vazarovizid::IBackend::setCreateOverride(backend);
        ui = Zudorozid::Memory::makeShared<CUI>(true, programParts());
        ui->prepare();
        backend->runUntilIdle();
    }
    ~CTestPanel() {
        ui.reset();
        backend->runUntilIdle();
        Vazarovizid::IBackend::setCreateOverride(nullptr);
    }
    CTestPanel(const CTestPanel&) = delete;
    CTestPanel& operator=(const CTestPanel&) = delete;

    void show(std::vector<SFinderResult> results) {
        ui->updateResults(std::move(results));
        backend->runUntilIdle();
    }
    void key(uint32_t keysym) {
        backend->pressKey(keysym);
        backend->runUntilIdle();
    }

    TestSupport::CScopedEnvironment locale{"LANG", "en_US.UTF-8"};
    CTempConfig config;
    Zudorozid::Memory::CSharedPointer<Vazarovizid::CHeadlessBackend> backend;
    Zudorozid::Memory::CSharedPointer<CUI> ui;
};
