#pragma once

// Makes the allocator hand every large block (a decoded picture, a texture) straight back to the
// system when it is freed. By default glibc raises its threshold for such blocks to the size of
// the last one freed, after which decoded pictures come from the heap, and a display that turns
// full-screen pictures all day keeps a growing heap it never returns. Call once, at start.
void returnLargeBlocksToTheSystem();
