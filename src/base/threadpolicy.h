#pragma once

// Marks the calling thread, and only it, as work the screen need not wait for: on Linux it is
// scheduled as batch work, so that when it is woken it does not take the core from the thread
// running there (a woken thread otherwise often lands on its waker's core and runs first, and
// the UI thread that handed it work then waits for the very work it handed out), and runs at
// `nice` (0 to 19), or nicer where it started so, when it shares a core with the screen.
// Elsewhere, or where the system refuses, the thread runs as it is. True when both took.
bool runAsBackgroundWork(int nice);

// How many CPUs the calling thread may run on: those of its affinity mask where the system says,
// else those online. A display pinned to one core (`taskset`, a container's CPU set) that split
// its reading over one thread per online CPU would have them all take turns with the screen on
// that one core.
unsigned usableCpuCount();
