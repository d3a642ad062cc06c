#include "parallel.h"

#include <exception>
#include <system_error>
#include <thread>

void run_beside(const std::function<void()> &beside, const std::function<void()> &here)
{
	std::exception_ptr beside_threw, here_threw;
	auto guarded_beside = [&] {
		try {
			beside();
		} catch (...) {
			beside_threw = std::current_exception();
		}
	};
	std::thread second;
	try {
		second = std::thread(guarded_beside);
	} catch (const std::system_error &) {
		guarded_beside();
	}
	try {
		here();
	} catch (...) {
		here_threw = std::current_exception();
	}
	if (second.joinable())
		second.join();
	if (here_threw)
		std::rethrow_exception(here_threw);
	if (beside_threw)
		std::rethrow_exception(beside_threw);
}
