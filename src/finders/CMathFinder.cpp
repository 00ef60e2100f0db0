#include "finders/CMathFinder.hpp"

#include <algorithm>
#include <atomic>
#include <dlfcn.h>
#include <mutex>

#include "core/Log.hpp"

using Zudorozid::Memory::makeShared;

namespace {

// The library itself is not safe to use from two threads; queries normally come from the one
// worker, and this lock keeps it so whoever calls.
std::mutex g_calculatorLock;
// Deliberately never deleted (see ICalculator).
std::atomic<ICalculator*> g_calculator = nullptr;
// Set once loading failed, so a missing module costs one ERR line and no retry per keystroke.
bool g_calculatorFailed = false;

// The module sits beside the library holding this code, in the build tree as once installed.
std::string calculatorModulePath() {
    Dl_info info{};
    if (!::dladdr(reinterpret_cast<void*>(&CMathFinder::calculator), &info) || !info.dli_fname)
        return CALCULATOR_MODULE_NAME;
    const std::string self = info.dli_fname;
    const size_t slash = self.rfind('/');
    return slash == std::string::npos ? CALCULATOR_MODULE_NAME : self.substr(0, slash + 1) + CALCULATOR_MODULE_NAME;
}

// The library's warnings and parse errors, handed to the module as its log.
void logCalculatorMessage(std::string_view message) {
    Log::log(Log::TRACE, "math: {}", message);
}

ICalculator* calculatorLocked() {
    if (ICalculator* existing = g_calculator.load(std::memory_order_acquire))
        return existing;
    if (g_calculatorFailed)
        return nullptr;

    const std::string path = calculatorModulePath();
    // Never unloaded: the calculator outlives every query.
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    auto create =
        handle ? reinterpret_cast<PTessalyCreateCalculator>(::dlsym(handle, CREATE_CALCULATOR_ENTRY)) : nullptr;
    if (!create) {
        const char* error = ::dlerror();
        Log::log(Log::ERR, "math: cannot load the calculator: {}",
                 error ? std::string(error) : path + ": no " + CREATE_CALCULATOR_ENTRY);
        g_calculatorFailed = true;
        return nullptr;
    }
    ICalculator* calc = create(CMathFinder::disabledFunctions(), logCalculatorMessage);
    g_calculator.store(calc, std::memory_order_release);
    return calc;
}

// The time limit covers the evaluation, not the library's parse, which runs unchecked on the
// worker: a few thousand nested brackets overflow its stack, and every absolute-value bar
// multiplies its time (sixteen bars take fifteen seconds). Nobody types calculations like these;
// pasted text can be anything.
bool tooComplex(const std::string& query) {
    return query.size() > CMathFinder::MAX_EXPRESSION_BYTES ||
           std::count(query.begin(), query.end(), '|') > CMathFinder::MAX_BARS;
}

} // namespace

const std::vector<std::string>& CMathFinder::disabledFunctions() {
    // command runs a shell command (even with its quote still open), export and plot write
    // files; nothing else in the library's list starts programs or writes files. load reads a
    // whole file and ignores the time limit while it does: load("/dev/zero") would hold the
    // query worker, and with it every finder, for good.
    static const std::vector<std::string> names = {"command", "export", "plot", "load"};
    return names;
}

ICalculator* CMathFinder::calculator() {
    return g_calculator.load(std::memory_order_acquire);
}

std::vector<SFinderResult> CMathFinder::getResultsForQuery(const std::string& query) {
    std::string result;
    if (tooComplex(query))
        result = "expression too complex";
    else {
        std::lock_guard lock(g_calculatorLock);
        ICalculator* calc = calculatorLocked();
        result = calc ? calc->calculate(query, TIME_LIMIT_MS) : UNAVAILABLE;
    }

    SFinderResult record;
    record.label = "= " + result;
    record.result = makeShared<CMathEntry>(query, std::move(result));
    record.hasIcon = false;

    std::vector<SFinderResult> results;
    results.push_back(std::move(record));
    return results;
}
