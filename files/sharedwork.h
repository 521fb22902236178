#pragma once
// Work on many files that is mostly the system's or the processor's (opening them, reading their
// heads, looking at their kind and size, hashing them) goes faster when the cores share it. How
// many threads share it is decided here, once, for every such work of the program.

#include <QtGlobal>

#include <functional>

// The threads, the caller's included, that work on the files of one job at most: one per core,
// and no more than a disk serves well at once.
int FileWorkThreads();

// How many helper threads to put beside the caller for `count` files: none below a few hundred (a
// few files are done on the calling thread alone, in their order), else FileWorkThreads() - 1.
int HelpersFor(qsizetype count);

// Runs `work(false)` on each of `helpers` threads of a pool of its own and `work(true)` on the
// calling thread, and returns once every one has returned. The work shares out the files itself
// (each call takes the next file not yet taken) and writes each result in that file's own place.
void WorkWithHelpers(int helpers, const std::function<void(bool onCaller)>& work);
