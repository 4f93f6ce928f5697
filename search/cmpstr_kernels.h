#pragma once
#include <cstddef>
#include <cstdint>

// The ways CMPSTRN can walk the table, for checks and benchmarks; the program itself takes the
// fastest the CPU has. The portable ones run the vector walk on plain arrays of 8, 16 or 32
// lanes, so the widest walk can be checked on a CPU that lacks it.
enum class Kernel { kScalar, kSse2, kAvx2, kAvx512, kPortable8, kPortable16, kPortable32 };

// Whether this build and CPU can run k.
bool KernelAvailable(Kernel k);

// CMPSTRN by kernel k; texts of more than 1024 bytes on both sides take the scalar walk
// whatever k is. Throws std::invalid_argument if k is not available.
std::int64_t CMPSTRN_WITH(Kernel k, const char* s1, std::size_t l1, const char* s2, std::size_t l2);
