/*
 * Sets glibc's mapping threshold and trims its heaps, keeping no spare padding on top.
 */
#include "platform/util/FreeMemory.hpp"

#include <malloc.h>

namespace Zudorozid::Memory {

void keepLargeBlocksSeparate() {
    ::mallopt(M_MMAP_THRESHOLD, OWN_MAPPING_FROM);
}

void returnFreeMemory() {
    ::malloc_trim(0);
}

} // namespace Zudorozid::Memory
