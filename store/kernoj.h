#pragma once
// How many threads a parallel scan may use.

namespace store {

// The CPUs this process may run on (its affinity, as taskset or a container
// sets it, not every core of the machine), or DEMANDARO_THREADS when that is
// a whole number from 1 up; at least 1.
unsigned KERNOJ();

}  // namespace store
