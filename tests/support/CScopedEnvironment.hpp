#pragma once

#include <cstdlib>
#include <map>
#include <optional>
#include <string>

namespace TestSupport {

// Sets environment variables for one scope (no value unsets the variable) and, when the scope
// ends, puts every variable it touched back as it was before the first change.
class CScopedEnvironment {
public:
    CScopedEnvironment() = default;
    explicit CScopedEnvironment(const std::map<std::string, std::optional<std::string>>& vars) {
        for (const auto& [name, value] : vars)
            set(name, value);
    }
    CScopedEnvironment(const std::string& name, const std::optional<std::string>& value) { set(name, value); }
    ~CScopedEnvironment() {
        for (const auto& [name, value] : m_saved)
            apply(name, value);
    }

    CScopedEnvironment(const CScopedEnvironment&) = delete;
    CScopedEnvironment& operator=(const CScopedEnvironment&) = delete;

    void set(const std::string& name, const std::optional<std::string>& value) {
        if (!m_saved.contains(name)) {
            const char* old = std::getenv(name.c_str());
            m_saved.emplace(name, old ? std::optional<std::string>(old) : std::nullopt);
        }
        apply(name, value);
    }

private:
    static void apply(const std::string& name, const std::optional<std::string>& value) {
        if (value)
            ::setenv(name.c_str(), value->c_str(), 1);
        else
            ::unsetenv(name.c_str());
    }

    std::map<std::string, std::optional<std::string>> m_saved;
};

} // namespace TestSupport
