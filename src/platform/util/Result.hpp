#pragma once

// Errors as values. C++20 has no std::expected, so a small one: a Result<T> holds either a
// value or an SError (a message, and the errno behind it where there is one). TRY() hands an
// error up to the caller, so a chain of steps reads as straight-line code.

#include <cassert>
#include <string>
#include <utility>
#include <variant>

namespace Zudorozid {

struct SError {
    std::string message;
    int code = 0; // errno where the failure came from the system, else 0
};

// Builds the error alternative: `return Err("bad header");` or `return Err(msg, errno);`.
inline SError Err(std::string message, int code = 0) {
    return SError{std::move(message), code};
}

template <typename T>
class [[nodiscard]] Result {
public:
    Result(T value) : m_data(std::in_place_index<0>, std::move(value)) {}
    Result(SError error) : m_data(std::in_place_index<1>, std::move(error)) {}

    bool ok() const { return m_data.index() == 0; }
    explicit operator bool() const { return ok(); }

    T& value() & {
        assert(ok());
        return std::get<0>(m_data);
    }
    const T& value() const& {
        assert(ok());
        return std::get<0>(m_data);
    }
    T&& value() && {
        assert(ok());
        return std::get<0>(std::move(m_data));
    }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }

    const SError& error() const& {
        assert(!ok());
        return std::get<1>(m_data);
    }
    SError&& error() && {
        assert(!ok());
        return std::get<1>(std::move(m_data));
    }

private:
    std::variant<T, SError> m_data;
};

// For steps that produce nothing but may fail.
template <>
class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(SError error) : m_error(std::move(error)), m_failed(true) {}

    bool ok() const { return !m_failed; }
    explicit operator bool() const { return ok(); }
    void value() const { assert(ok()); }

    const SError& error() const& {
        assert(!ok());
        return m_error;
    }
    SError&& error() && {
        assert(!ok());
        return std::move(m_error);
    }

private:
    SError m_error;
    bool m_failed = false;
};

} // namespace Zudorozid

// Evaluates `expr` (a Result); on error returns that error from the enclosing function,
// otherwise yields the value (a statement expression, as GCC and clang allow).
#define TRY(expr)                                                                                                      \
    ({                                                                                                                 \
        auto _tryResult = (expr);                                                                                      \
        if (!_tryResult.ok())                                                                                          \
            return std::move(_tryResult).error();                                                                      \
        std::move(_tryResult).value();                                                                                 \
    })
