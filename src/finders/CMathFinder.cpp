#include "finders/CMathFinder.hpp"

#include <algorithm>
#include <dlfcn.h>
#include <memory>
#include <mutex>

#include "core/Log.hpp"
#include "finders/ICalculator.hpp"

using Zudorozid::Memory::makeShared;

namespace {

// The process is used by one query at a time; queries normally come from the one worker, and
// this lock keeps it so whoever calls.
std::mutex g_calculatorLock;
std::unique_ptr<CCalculatorProcess> g_calculator;
// Set once starting failed, so a missing module costs one ERR line and no retry per keystroke.
bool g_calculatorFailed = false;

// The calculator process sits beside the library holding this code, in the build tree as once
// installed, and the module beside it.
std::string calculatorProcessPath() {
    Dl_info info{};
    if (!::dladdr(reinterpret_cast<void*>(&CMathFinder::calculator), &info) || !info.dli_fname)
        return CALCULATOR_PROCESS_NAME;
    const std::string self = info.dli_fname;
    const size_t slash = self.rfind('/');
    return slash == std::string::npos ? CALCULATOR_PROCESS_NAME : self.substr(0, slash + 1) + CALCULATOR_PROCESS_NAME;
}

CCalculatorProcess* calculatorLocked() {
    if (g_calculatorFailed)
        return nullptr;
    if (!g_calculator)
        g_calculator = std::make_unique<CCalculatorProcess>(calculatorProcessPath(), CMathFinder::disabledFunctions());
    return g_calculator.get();
}

// The time limit covers the evaluation, not the library's parse, which runs unchecked: a few
// thousand nested brackets overflow its stack, and every absolute-value bar multiplies its
// time (sixteen bars take fifteen seconds). Nobody types calculations like these; pasted text
// can be anything. The process would be killed after the limit, but restarting it costs far
// more than saying no.
bool tooComplex(const std::string& query) {
    return query.size() > CMathFinder::MAX_EXPRESSION_BYTES ||
           std::count(query.begin(), query.end(), '|') > CMathFinder::MAX_BARS;
}

// An assignment would define a name for every later query; each query starts from the same
// state instead.
bool assigns(const std::string& query) {
    return query.find(":=") != std::string::npos || query.find("\u2254") != std::string::npos;
}

} // namespace

const std::vector<std::string>& CMathFinder::disabledFunctions() {
    // command runs a shell command (even with its quote still open), export and plot write
    // files; nothing else in the library's list starts programs or writes files. load reads a
    // whole file and ignores the time limit while it does. save defines a variable that every
    // later query would see.
    static const std::vector<std::string> names = {"command", "export", "plot", "load", "save"};
    return names;
}

CCalculatorProcess* CMathFinder::calculator() {
    std::lock_guard lock(g_calculatorLock);
    return g_calculator.get();
}

std::vector<SFinderResult> CMathFinder::getResultsForQuery(const std::string& query) {
    std::string result;
    if (tooComplex(query))
        result = CCalculatorProcess::TOO_COMPLEX;
    else if (assigns(query))
        result = NO_ASSIGNMENTS;
    else {
        std::lock_guard lock(g_calculatorLock);
        CCalculatorProcess* calc = calculatorLocked();
        auto answer = calc ? calc->calculate(query, TIME_LIMIT_MS) : std::nullopt;
        if (calc && !answer) {
            Log::log(Log::ERR, "math: cannot load the calculator: {}", calc->startError());
            g_calculatorFailed = true;
            g_calculator.reset();
        }
        if (answer) {
            for (const auto& m : answer->messages)
                Log::log(Log::TRACE, "math: {}", m);
            result = std::move(answer->result);
        } else {
            result = UNAVAILABLE;
        }
    }

    SFinderResult record;
    record.label = "= " + result;
    record.result = makeShared<CMathEntry>(query, std::move(result));
    record.hasIcon = false;

    std::vector<SFinderResult> results;
    results.push_back(std::move(record));
    return results;
}
