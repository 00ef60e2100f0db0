#pragma once

#include "finders/ICalculator.hpp"

class Calculator;

// The calculation library's calculator, set up the way the launcher evaluates: radians, no
// intervals in the output, definitions and exchange rates from local files only, and the
// library's messages passed to the given log function instead of standard error.
class CLibraryCalculator final : public ICalculator {
public:
    CLibraryCalculator(const std::vector<std::string>& disabledFunctions, PCalculatorLog log);

    std::string calculate(const std::string& expression, int timeLimitMs) override;
    bool functionActive(const std::string& name) const override;
    bool messagesPending() const override;
    size_t definitionCount() const override;

private:
    // Queued warnings and parse errors; nothing of it may reach standard error, and a full
    // queue would grow forever.
    void drainMessages();

    Calculator* m_calculator; // never deleted, see ICalculator
    PCalculatorLog m_log;
};
