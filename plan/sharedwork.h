#pragma once
// Work on many files that is mostly the system's (opening them, reading their heads, looking at
// their kind and size) goes faster when the cores share it. A few files are done on the calling
// thread alone, in their order.

#include <QtGlobal>

#include <functional>

// How many helper threads to put beside the caller for `count` files: none below a few hundred,
// else one fewer than the cores, and at most three.
int HelpersFor(qsizetype count);

// Runs `work(false)` on each of `helpers` threads of a pool of its own and `work(true)` on the
// calling thread, and returns once every one has returned. The work shares out the files itself
// (each call takes the next file not yet taken) and writes each result in that file's own place.
void WorkWithHelpers(int helpers, const std::function<void(bool onCaller)>& work);
