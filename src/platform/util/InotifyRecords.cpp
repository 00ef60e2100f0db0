/*
 * Walks packed inotify records by offset and passes each name on as a view into the caller's
 * buffer, valid only as long as that buffer.
 */
#include "platform/util/InotifyRecords.hpp"

#include <cstring>
#include <sys/inotify.h>

namespace Zudorozid::OS {

namespace {

constexpr size_t EVENT_HEADER_SIZE = 16;

static_assert(sizeof(inotify_event) == EVENT_HEADER_SIZE);

} // namespace

void forEachInotifyRecord(std::span<const char> bytes,
                          const std::function<void(int wd, uint32_t mask, std::string_view name)>& handle) {
    size_t offset = 0;
    while (bytes.size() - offset >= EVENT_HEADER_SIZE) {
        int32_t wd = 0;
        uint32_t mask = 0;
        uint32_t nameLength = 0;
        // Copied bytewise because the buffer need not be aligned for these types.
        std::memcpy(&wd, bytes.data() + offset, sizeof(wd));
        std::memcpy(&mask, bytes.data() + offset + 4, sizeof(mask));
        std::memcpy(&nameLength, bytes.data() + offset + 12, sizeof(nameLength));

        // Subtracting from the remaining size, rather than adding to the offset, cannot overflow.
        if (nameLength > bytes.size() - offset - EVENT_HEADER_SIZE)
            break;

        const char* name = bytes.data() + offset + EVENT_HEADER_SIZE;
        handle(wd, mask, std::string_view(name, strnlen(name, nameLength)));
        // Steps over the padded length, not the shortened name.
        offset += EVENT_HEADER_SIZE + nameLength;
    }
}

} // namespace Zudorozid::OS
