#pragma once

#include <functional>
#include <memory>
#include <vector>

namespace Zudorozid::Signal {

// Type-erased base: a static listener stays registered for the signal's whole life and
// the caller keeps no handle on it.
class CSignalBase {
public:
    using HandlerInternal = std::function<void(const void* args)>;

    void registerStaticListenerInternal(HandlerInternal handler) { m_staticListeners.push_back(std::move(handler)); }
    size_t listenerCount() const { return m_staticListeners.size(); }

protected:
    void emitInternal(const void* args) const {
        // Copy, so a listener that registers another listener does not invalidate the walk.
        const auto listeners = m_staticListeners;
        for (const auto& l : listeners)
            l(args);
    }

private:
    std::vector<HandlerInternal> m_staticListeners;
};

template <typename... Args>
class CSignalT : public CSignalBase {
public:
    using Handler = std::function<void(const Args&...)>;

    static HandlerInternal mkHandler(Handler handler) {
        return [h = std::move(handler)](const void* args) {
            std::apply(h, *static_cast<const std::tuple<const Args&...>*>(args));
        };
    }

    void registerStaticListener(Handler handler) { registerStaticListenerInternal(mkHandler(std::move(handler))); }

    void emit(const Args&... args) const {
        const std::tuple<const Args&...> packed{args...};
        emitInternal(&packed);
    }
};

} // namespace Zudorozid::Signal
