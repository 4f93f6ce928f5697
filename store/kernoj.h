#pragma once
// How many threads a parallel scan may use, and starting them.

#include <functional>

namespace store {

// The CPUs this process may run on (its affinity, as taskset or a container
// sets it, not every core of the machine), or DEMANDARO_THREADS when that is
// a whole number from 1 up; at least 1.
unsigned KERNOJ();

// Runs work(i) once for every i < n and returns when all have: i = 0 on the
// calling thread, each other on a thread of its own. One the system will not
// start a thread for runs on the calling thread after its own, so a caller
// that splits its work by i loses none of it.
void OnThreads(unsigned n, const std::function<void(unsigned)>& work);

}  // namespace store
