/*
 * Runs two listeners on one signal through two emits and checks their order, their arguments and
 * when a listener added during an emit first runs.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/util/CSignal.hpp"

using Zudorozid::Signal::CSignalT;

TEST(CSignal, StaticListenersRunInRegistrationOrderWithTheArguments) {
    CSignalT<int, std::string> signal;
    std::vector<std::string> calls;
    signal.registerStaticListener(
        [&](const int& n, const std::string& s) { calls.push_back("a" + std::to_string(n) + s); });
    signal.registerStaticListenerInternal(
        CSignalT<int, std::string>::mkHandler([&](const int& n, const std::string& s) {
            calls.push_back("b" + std::to_string(n) + s);
            // A listener added while the signal is emitted runs from the next emit on.
            if (calls.size() == 2)
                signal.registerStaticListener([&](const int&, const std::string&) { calls.push_back("c"); });
        }));
    signal.emit(1, "x");
    signal.emit(2, "y");
    EXPECT_EQ(calls, (std::vector<std::string>{"a1x", "b1x", "a2y", "b2y", "c"}));
    EXPECT_EQ(signal.listenerCount(), 3u);
}
