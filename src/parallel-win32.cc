#include "parallel.h"

#include <exception>
#include <new>

#include <windows.h>

namespace {

struct job {
	const std::function<void()> &run;
	std::exception_ptr threw;
	bool done = false;
	job *next_in_line = nullptr;
};

// Threads that, once done with a job, wait for the next: under Wine a
// thread takes milliseconds to begin, so those a run will need can be
// started ahead, while it does other work. A job is handed only to a
// thread that exists and has no other: the jobs of one run may wait on
// each other.
class thread_pool {
public:
	// Starts threads until n are free, all but the first from the first,
	// so that this thread waits for one start only.
	void get_ready(unsigned n)
	{
		unsigned more = 0;
		AcquireSRWLockExclusive(&lock_);
		if (free_ < n)
			more = n - free_;
		ReleaseSRWLockExclusive(&lock_);
		if (more > 0)
			(void)start(more - 1);
	}

	// Gives j to a free thread, or to one started for it; false where none
	// can be had.
	bool hand(job &j)
	{
		for (;;) {
			AcquireSRWLockExclusive(&lock_);
			const bool taken = free_ > 0;
			if (taken) {
				free_--;
				(last_ == nullptr ? first_ : last_->next_in_line) = &j;
				last_ = &j;
				WakeAllConditionVariable(&changed_);
			}
			ReleaseSRWLockExclusive(&lock_);
			if (taken)
				return true;
			if (!start(0))
				return false;
		}
	}

	void wait_for(const job &j)
	{
		AcquireSRWLockExclusive(&lock_);
		while (!j.done)
			SleepConditionVariableSRW(&changed_, &lock_, INFINITE, 0);
		ReleaseSRWLockExclusive(&lock_);
	}

private:
	struct start_order {
		thread_pool *pool;
		unsigned more;
	};

	// A thread that starts more others once it runs.
	bool start(unsigned more)
	{
		auto *order = new (std::nothrow) start_order{this, more};
		HANDLE thread = order == nullptr ? nullptr : CreateThread(nullptr, 0, serve, order, 0, nullptr);
		if (thread == nullptr) {
			delete order;
			return false;
		}
		CloseHandle(thread);
		AcquireSRWLockExclusive(&lock_);
		free_++;
		ReleaseSRWLockExclusive(&lock_);
		return true;
	}

	static DWORD WINAPI serve(void *argument)
	{
		auto *order = static_cast<start_order *>(argument);
		thread_pool &pool = *order->pool;
		unsigned more = order->more;
		delete order;
		while (more > 0 && pool.start(0))
			more--;
		pool.take_jobs();
		return 0;
	}

	void take_jobs()
	{
		for (;;) {
			AcquireSRWLockExclusive(&lock_);
			while (first_ == nullptr)
				SleepConditionVariableSRW(&changed_, &lock_, INFINITE, 0);
			job &j = *first_;
			first_ = j.next_in_line;
			if (first_ == nullptr)
				last_ = nullptr;
			ReleaseSRWLockExclusive(&lock_);
			try {
				j.run();
			} catch (...) {
				j.threw = std::current_exception();
			}
			AcquireSRWLockExclusive(&lock_);
			j.done = true;
			free_++;
			WakeAllConditionVariable(&changed_);
			ReleaseSRWLockExclusive(&lock_);
		}
	}

	SRWLOCK lock_ = SRWLOCK_INIT;
	CONDITION_VARIABLE changed_ = CONDITION_VARIABLE_INIT;
	// Threads that exist and have no job, and the jobs no thread took yet.
	unsigned free_ = 0;
	job *first_ = nullptr, *last_ = nullptr;
};

thread_pool pool;

} // namespace

void get_threads_ready(unsigned n)
{
	pool.get_ready(n);
}

bool run_together(const std::function<void()> &beside, const std::function<void()> &here)
{
	job second{beside, nullptr};
	if (!pool.hand(second))
		return false;
	std::exception_ptr here_threw;
	try {
		here();
	} catch (...) {
		here_threw = std::current_exception();
	}
	pool.wait_for(second);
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
