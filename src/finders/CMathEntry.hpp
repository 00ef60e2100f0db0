#pragma once

#include <span>
#include <string>
#include <string_view>

#include "query/IFinderResult.hpp"

// The one result of a calculation. Not ranked: it has no search strings.
class CMathEntry : public IFinderResult {
public:
    CMathEntry(std::string expression, std::string result)
        : m_expression(std::move(expression)), m_result(std::move(result)) {}

    uint8_t type() const override { return 2; }
    // Copies the result text.
    void run() override;
    std::span<const std::string_view> fuzzables() const override { return {}; }
    std::string_view value() const override { return m_result; }

    const std::string& expression() const { return m_expression; }

private:
    std::string m_expression;
    std::string m_result;
};
