#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string_view>

namespace Zudorozid::OS {

// Calls `handle` for every complete inotify record in `bytes` (what one read() of an inotify
// descriptor gave); a record whose name runs past the end, and a trailing partial header, end
// the walk. The name is cut at its first NUL (the kernel pads it) and is empty when the record
// carries none. Nothing of `bytes` is trusted: any byte string is safe to walk.
void forEachInotifyRecord(std::span<const char> bytes,
                          const std::function<void(int wd, uint32_t mask, std::string_view name)>& handle);

} // namespace Zudorozid::OS
