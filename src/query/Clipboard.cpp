#include "query/Clipboard.hpp"

#include "core/Log.hpp"
#include "platform/util/CProcess.hpp"

void copyToClipboard(const std::string& text, bool endOfOptions) {
    Log::log(Log::TRACE, "Copying {} with wl-copy", text);
    std::vector<std::string> args;
    if (endOfOptions)
        args.emplace_back("--");
    args.push_back(text);
    Zudorozid::OS::CProcess("wl-copy", std::move(args)).runAsync();
}
