#pragma once

#include <string>
#include <variant>

#include "core/CConfigManager.hpp"

// A typed handle on one configuration key, read at the moment of use. A read returns a
// copy that the caller owns, so a reload on the main thread can never free what a reader on
// another thread still uses. Before the manager exists, reads give the declared default.
// Asking for a key that was never declared is a programming error: the process aborts.
template <typename T>
class CSimpleConfigValue {
public:
    explicit CSimpleConfigValue(const std::string& key);

    T get() const {
        if (auto manager = g_pConfigManager)
            return std::get<T>(manager->config().valueAt(m_index));
        return std::get<T>(CConfigManager::declaredKeys()[m_index].defaultValue);
    }
    T operator*() const { return get(); }
    // The value the key has without a file.
    const T& defaultValue() const { return std::get<T>(CConfigManager::declaredKeys()[m_index].defaultValue); }

private:
    size_t m_index = 0;
};

namespace ConfigValueDetail {
[[noreturn]] void abortUnknownKey();
}

template <typename T>
CSimpleConfigValue<T>::CSimpleConfigValue(const std::string& key) {
    const long index = CConfigManager::keyIndex(key);
    if (index < 0 || !std::holds_alternative<T>(CConfigManager::declaredKeys()[index].defaultValue))
        ConfigValueDetail::abortUnknownKey();
    m_index = static_cast<size_t>(index);
}
