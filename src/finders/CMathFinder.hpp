#pragma once

#include <string>
#include <vector>

#include "finders/CMathEntry.hpp"
#include "finders/ICalculator.hpp"
#include "platform/util/Memory.hpp"
#include "query/IFinder.hpp"

// Evaluates the query as a calculation and offers exactly one result, "= " and the printed
// value. One calculator serves every query of the process; the first query (on the query
// worker) loads the calculator module beside this library and creates it, and it is never
// destroyed.
class CMathFinder : public IFinder {
public:
    std::vector<SFinderResult> getResultsForQuery(const std::string& query) override;

    // Calculation time limit; a runaway expression prints "timed out" after it.
    static constexpr int TIME_LIMIT_MS = 1500;
    // Longer expressions, or ones with more absolute-value bars, are not handed to the library
    // (its parse is not bounded by the time limit); the row says "expression too complex".
    static constexpr size_t MAX_EXPRESSION_BYTES = 1024;
    static constexpr long MAX_BARS = 8;
    // Functions that reach outside the calculation (run programs, write or read files);
    // switched off because every keystroke is evaluated, long before the user presses Enter.
    static const std::vector<std::string>& disabledFunctions();

    // Shown when the calculator module cannot be loaded (the reason goes to the log, once).
    static constexpr const char* UNAVAILABLE = "calculator unavailable";

    // The process's calculator, or null before the first query (or when it cannot be loaded).
    static ICalculator* calculator();
};

inline Zudorozid::Memory::CSharedPointer<CMathFinder> g_pMathFinder;
