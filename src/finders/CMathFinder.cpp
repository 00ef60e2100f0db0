#include "finders/CMathFinder.hpp"

#include <algorithm>
#include <atomic>
#include <libqalculate/qalculate.h>
#include <mutex>

#include "core/Log.hpp"

using Zudorozid::Memory::makeShared;

namespace {

// The library itself is not safe to use from two threads; queries normally come from the one
// worker, and this lock keeps it so whoever calls.
std::mutex g_calculatorLock;
// Deliberately never deleted (see the class comment).
std::atomic<Calculator*> g_calculator = nullptr;

const EvaluationOptions& evaluationOptions() {
    static const EvaluationOptions options = [] {
        EvaluationOptions o;
        // With no angle unit, sin(pi/2) stays unevaluated; people typing it mean radians.
        o.parse_options.angle_unit = ANGLE_UNIT_RADIANS;
        return o;
    }();
    return options;
}

const PrintOptions& printOptions() {
    static const PrintOptions options = [] {
        PrintOptions o;
        // Without this, pi prints as an interval instead of 3.1415927.
        o.interval_display = INTERVAL_DISPLAY_SIGNIFICANT_DIGITS;
        return o;
    }();
    return options;
}

// The library queues warnings and parse errors instead of printing them; nothing of it may
// reach standard error, and a full queue would grow forever.
void drainMessages(Calculator& calc) {
    for (CalculatorMessage* m = calc.message(); m; m = calc.nextMessage())
        Log::log(Log::TRACE, "math: {}", m->message());
}

Calculator& calculatorLocked() {
    if (Calculator* existing = g_calculator.load(std::memory_order_acquire))
        return *existing;

    auto* calc = new Calculator();
    calc->loadExchangeRates();
    calc->loadGlobalDefinitions();
    calc->loadLocalDefinitions();
    for (const auto& name : CMathFinder::disabledFunctions()) {
        if (MathFunction* f = calc->getActiveFunction(name))
            f->setActive(false);
    }
    drainMessages(*calc);
    g_calculator.store(calc, std::memory_order_release);
    return *calc;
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

Calculator* CMathFinder::calculator() {
    return g_calculator.load(std::memory_order_acquire);
}

std::vector<SFinderResult> CMathFinder::getResultsForQuery(const std::string& query) {
    std::string result;
    if (tooComplex(query))
        result = "expression too complex";
    else {
        std::lock_guard lock(g_calculatorLock);
        Calculator& calc = calculatorLocked();
        result = calc.calculateAndPrint(query, TIME_LIMIT_MS, evaluationOptions(), printOptions(), nullptr);
        drainMessages(calc);
    }

    SFinderResult record;
    record.label = "= " + result;
    record.result = makeShared<CMathEntry>(query, std::move(result));
    record.hasIcon = false;

    std::vector<SFinderResult> results;
    results.push_back(std::move(record));
    return results;
}
