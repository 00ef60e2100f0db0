#pragma once

// How the long-running instance hands memory it no longer uses back to the system. The
// allocator's defaults suit short programs: a freed large block raises the size from which
// blocks get their own mapping, so the next big tables land in the heap, whose freed middle
// stays resident for good.
namespace Zudorozid::Memory {

// Blocks from this size on get their own mapping, returned to the system when freed.
constexpr int OWN_MAPPING_FROM = 256 * 1024;

// Fixes that size at OWN_MAPPING_FROM for the rest of the process. Call once, early, before
// the big tables are built.
void keepLargeBlocksSeparate();

// Gives every whole free page of every heap back to the system. Walks all free blocks: call it
// after a big change (start-up done, a list replaced), not per keystroke.
void returnFreeMemory();

} // namespace Zudorozid::Memory
