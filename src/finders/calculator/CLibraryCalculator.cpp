/*
 * Wraps one libqalculate Calculator behind ICalculator and exports the C function that creates it.
 * The constructor loads rates and definitions, then switches functions off; after that,
 * calculate() evaluates and hands the messages that arose to the log before it returns.
 */
#include "finders/calculator/CLibraryCalculator.hpp"

#include <libqalculate/qalculate.h>
#include <type_traits>

namespace {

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

} // namespace

CLibraryCalculator::CLibraryCalculator(const std::vector<std::string>& disabledFunctions, PCalculatorLog log)
    : m_calculator(new Calculator()), m_log(log) {
    m_calculator->loadExchangeRates();
    m_calculator->loadGlobalDefinitions();
    m_calculator->loadLocalDefinitions();
    for (const auto& name : disabledFunctions) {
        // Functions can be looked up only once the definitions are loaded. Unknown names give null
        // and are skipped; a function switched off here is no longer found by functionActive().
        if (MathFunction* f = m_calculator->getActiveFunction(name))
            f->setActive(false);
    }
    drainMessages();
}

std::string CLibraryCalculator::calculate(const std::string& expression, int timeLimitMs) {
    std::string result =
        m_calculator->calculateAndPrint(expression, timeLimitMs, evaluationOptions(), printOptions(), nullptr);
    drainMessages();
    return result;
}

bool CLibraryCalculator::functionActive(const std::string& name) const {
    return m_calculator->getActiveFunction(name) != nullptr;
}

bool CLibraryCalculator::messagesPending() const {
    return m_calculator->message() != nullptr;
}

size_t CLibraryCalculator::definitionCount() const {
    return m_calculator->variables.size() + m_calculator->functions.size() + m_calculator->units.size();
}

void CLibraryCalculator::drainMessages() {
    // nextMessage() removes the current message and returns the one after it, so the queue is
    // empty when the loop ends. The text belongs to the message, so a log function that keeps it
    // must copy it.
    for (CalculatorMessage* m = m_calculator->message(); m; m = m_calculator->nextMessage())
        m_log(m->message());
}

extern "C" ICalculator* tessalyCreateCalculator(const std::vector<std::string>& disabledFunctions, PCalculatorLog log) {
    // Deliberately never deleted (see ICalculator).
    return new CLibraryCalculator(disabledFunctions, log);
}
// The loader finds this function by name and casts the pointer, which checks no types; a signature
// that drifts from the declared pointer type fails here at compile time instead.
static_assert(std::is_same_v<decltype(&tessalyCreateCalculator), PTessalyCreateCalculator>);
