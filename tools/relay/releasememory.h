#pragma once

// Hands memory the process has freed back to the system where the C library keeps it (after a
// large queue is dropped); does nothing elsewhere.
void releaseFreedMemory();
