#pragma once

#include <string>
#include <vector>

#include "finders/CCalculatorProcess.hpp"
#include "finders/CMathEntry.hpp"
#include "platform/util/Memory.hpp"
#include "query/IFinder.hpp"

// Evaluates the query as a calculation and offers exactly one result, "= " and the printed
// value. The calculation runs in a calculator process of its own (CCalculatorProcess), started
// by the first query (on the query worker) and kept for the next ones.
class CMathFinder : public IFinder {
public:
    std::vector<SFinderResult> getResultsForQuery(const std::string& query) override;
    bool marksMatches() const override { return false; }

    // Calculation time limit; a runaway expression prints "timed out" after it (plus the
    // process's margin).
    static constexpr int TIME_LIMIT_MS = 1500;
    // Longer expressions, or ones with more absolute-value bars, are not handed to the library
    // (its parse is not bounded by the time limit); the row says "expression too complex".
    static constexpr size_t MAX_EXPRESSION_BYTES = 1024;
    static constexpr long MAX_BARS = 8;
    // Functions that reach outside the calculation (run programs, write or read files);
    // switched off because every keystroke is evaluated, long before the user presses Enter.
    static const std::vector<std::string>& disabledFunctions();

    // Shown when the calculator cannot be started (the reason goes to the log, once).
    static constexpr const char* UNAVAILABLE = "calculator unavailable";
    // Shown for an assignment (":="), which is not evaluated: no query leaves a name behind.
    static constexpr const char* NO_ASSIGNMENTS = "assignments are not evaluated";

    // The calculator process, or null before the first query.
    static CCalculatorProcess* calculator();
};

inline Zudorozid::Memory::CSharedPointer<CMathFinder> g_pMathFinder;
