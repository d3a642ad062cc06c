#ifndef PARALLEL_H
#define PARALLEL_H

// Pieces of work at once, on the machine's other cores.

#include <functional>

// Runs beside on a second thread while here runs on this one, and
// returns true once both are done; false, with neither run, where no
// second thread can be had (work that waits on the other's cannot run
// one after the other). What either throws is thrown again here.
bool run_together(const std::function<void()> &beside, const std::function<void()> &here);

// The same, but beside and then here where no second thread can be had.
void run_beside(const std::function<void()> &beside, const std::function<void()> &here);

// Starts n threads now for the work that run_together gives them later,
// where a thread takes long to begin its work (under Wine, milliseconds).
void get_threads_ready(unsigned n);

// How many cores this process may run on; 1 where that cannot be told.
unsigned cores_at_hand();

#endif
