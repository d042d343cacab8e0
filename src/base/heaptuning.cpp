#include "base/heaptuning.h"

#include <cstdlib> // defines __GLIBC__ where it applies

#if defined(__GLIBC__)
#include <malloc.h>
#endif

void returnLargeBlocksToTheSystem()
{
#if defined(__GLIBC__)
    // A fixed threshold turns the adjustment off; 1 MiB is well below a picture or a page's
    // texture and well above the blocks that come and go with every update.
    mallopt(M_MMAP_THRESHOLD, 1024 * 1024);
#endif
}
