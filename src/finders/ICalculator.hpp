#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// The calculation library behind the math finder. It lives in a module of its own, loaded only
// by the calculator process (CCalculatorProcess), never by the launcher: an expression can make
// the library work for minutes, take gigabytes or crash, and the library and what it pulls in
// (network and crypto code among it) take several MiB.
//
// One instance per process, never destroyed (the library crashes when a used calculator is
// deleted). Not safe for two threads at once.
class ICalculator {
public:
    // The printed value of `expression`, or the library's own text for what it cannot
    // evaluate; a runaway evaluation prints "timed out" after `timeLimitMs`.
    virtual std::string calculate(const std::string& expression, int timeLimitMs) = 0;
    // Whether the library offers a function of this name.
    virtual bool functionActive(const std::string& name) const = 0;
    // Whether the library holds warnings or errors not yet passed on to the log.
    virtual bool messagesPending() const = 0;
    // How many variables, functions and units the library knows: a change means an evaluation
    // left something behind for the next one.
    virtual size_t definitionCount() const = 0;

protected:
    ~ICalculator() = default;
};

// Where the library's warnings and parse errors go. The module links none of the program's
// layers, so it has no log of its own: its loader hands it one.
using PCalculatorLog = void (*)(std::string_view message);

// The module's one entry point: makes the process's calculator, definitions and exchange rates
// loaded, with the named functions switched off and the library's messages passed to `log`.
using PTessalyCreateCalculator = ICalculator* (*)(const std::vector<std::string>& disabledFunctions,
                                                  PCalculatorLog log);
inline constexpr const char* CREATE_CALCULATOR_ENTRY = "tessalyCreateCalculator";
inline constexpr const char* CALCULATOR_MODULE_NAME = "libtessaly-calculator.so";
// The executable that loads the module, beside it.
inline constexpr const char* CALCULATOR_PROCESS_NAME = "tessaly-calculator-process";
