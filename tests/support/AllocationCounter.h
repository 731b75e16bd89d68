// Counts heap allocations while armed. Linking AllocationCounter.cpp into a
// test program replaces the global operator new of the whole program.
#pragma once

namespace fxtest {

void CountAllocations(bool on);
int AllocationsCounted();

}  // namespace fxtest
