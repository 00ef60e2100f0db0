#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "core/CConfigManager.hpp"
#include "platform/toolkit/CHeadlessBackend.hpp"
#include "platform/toolkit/IBackend.hpp"
#include "query/IFinderResult.hpp"
#include "query/SFinderResult.hpp"
#include "support/CScopedEnvironment.hpp"
#include "support/CTempDir.hpp"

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
        out.push_back({v, "", Zudorozid::Memory::makeShared<CJournalResult>(v, journal), std::nullopt, false});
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
