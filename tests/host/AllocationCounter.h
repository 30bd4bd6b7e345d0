#pragma once

// Counts heap allocations made by the calling thread while counting is on.
// Only available where the C library lets a program replace malloc (glibc).
namespace allocationcounter
{
bool isAvailable();
void start();
long stop(); // number of allocations since start()
} // namespace allocationcounter
