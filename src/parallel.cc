/*
 * Falls back to running both in turn when run_together has started neither.
 */
#include "parallel.h"

#include <exception>

void run_beside(const std::function<void()> &beside, const std::function<void()> &here)
{
	if (run_together(beside, here))
		return;
	std::exception_ptr beside_threw;
	try {
		beside();
	} catch (...) {
		beside_threw = std::current_exception();
	}
	// If this throws, its exception wins over beside's, as in run_together.
	here();
	if (beside_threw)
		std::rethrow_exception(beside_threw);
}
