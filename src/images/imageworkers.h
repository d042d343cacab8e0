#pragma once

class QThreadPool;

// The threads that check, store and decode pictures, for every part of the display: two,
// kept for as long as the program runs. The C library gives each thread that allocates a heap
// of its own and keeps what that heap once held; Qt's shared pool makes up to a thread a core
// and spreads each round of the carousel's work over all of them, and on 15 cores their heaps
// took half an hour to hold enough (about 4 MB more resident before memory settled).
QThreadPool &imageWorkers();
