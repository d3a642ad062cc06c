#include "parallel.h"

#include <exception>

#include <windows.h>

namespace {

struct work {
	const std::function<void()> &run;
	std::exception_ptr threw;
};

DWORD WINAPI run_work(void *argument)
{
	work *w = static_cast<work *>(argument);
	try {
		w->run();
	} catch (...) {
		w->threw = std::current_exception();
	}
	return 0;
}

} // namespace

bool run_together(const std::function<void()> &beside, const std::function<void()> &here)
{
	work second{beside, nullptr};
	HANDLE thread = CreateThread(nullptr, 0, run_work, &second, 0, nullptr);
	if (thread == nullptr)
		return false;
	std::exception_ptr here_threw;
	try {
		here();
	} catch (...) {
		here_threw = std::current_exception();
	}
	WaitForSingleObject(thread, INFINITE);
	CloseHandle(thread);
	if (here_threw)
		std::rethrow_exception(here_threw);
	if (second.threw)
		std::rethrow_exception(second.threw);
	return true;
}

unsigned cores_at_hand()
{
	DWORD_PTR process = 0, system = 0;
	if (!GetProcessAffinityMask(GetCurrentProcess(), &process, &system) || process == 0)
		return 1;
	return static_cast<unsigned>(__builtin_popcountll(process));
}
