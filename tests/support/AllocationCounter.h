// Counts heap allocations while armed. Linking AllocationCounter.cpp into a
// test program replaces the global operator new of the whole program.
#pragma once

namespace fxtest {

void CountAllocations(bool on);
int AllocationsCounted();
// Of those, the ones our own code made (called from this program, not from
// a shared library such as the GL driver).
int OwnAllocationsCounted();
// From now on the n-th allocation of our own code (1 = the next) throws
// std::bad_alloc; 0 switches this off. The driver's allocations never throw:
// it is not written to survive that.
void FailAllocation(int n);

}  // namespace fxtest
