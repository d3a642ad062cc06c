#ifndef PARALLEL_H
#define PARALLEL_H

// Pieces of work at once, on the machine's other cores.

#include <functional>

// Runs beside on a second thread while here runs on this one, and
// returns once both are done; one after the other where no second thread
// can be had. What either throws is thrown again here.
void run_beside(const std::function<void()> &beside, const std::function<void()> &here);

// How many cores this process may run on; 1 where that cannot be told.
unsigned cores_at_hand();

#endif
