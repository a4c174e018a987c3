// Large blocks on huge pages where the system offers them.
#pragma once

#include <cstddef>

// Asks that the whole 2 MB pages inside [block, block + bytes) be backed by
// huge pages when first touched: one fault then serves 2 MB instead of
// 4 KB, and the block is given back as fast. Blocks under a few megabytes
// are left alone; where the system has no such advice this does nothing.
void advise_huge_pages(void *block, std::size_t bytes);
