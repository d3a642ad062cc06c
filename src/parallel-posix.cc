#include "parallel.h"

#include <atomic>
#include <chrono>
#include <exception>

#include <pthread.h>
#include <sched.h>

namespace {

struct work {
	const std::function<void()> &run;
	cpu_set_t cores;
	bool any_core;
	bool another_core;
	std::exception_ptr threw;
	// Set once the work is done, the last the thread does with it.
	std::atomic<bool> done{false};
};

void *run_work(void *argument)
{
	work *w = static_cast<work *>(argument);
	if (w->any_core)
		(void)sched_setaffinity(0, sizeof w->cores, &w->cores);
	try {
		w->run();
	} catch (...) {
		w->threw = std::current_exception();
	}
	w->done.store(true, std::memory_order_release);
	return nullptr;
}

// Left to itself, the system may start the thread on this thread's core,
// where it waits until this one is done; so it is started on another and
// may then go to any.
bool start_elsewhere(pthread_t &thread, work &second)
{
	pthread_attr_t attributes;
	if (pthread_attr_init(&attributes) != 0)
		return pthread_create(&thread, nullptr, run_work, &second) == 0;
	second.any_core = sched_getaffinity(0, sizeof second.cores, &second.cores) == 0;
	cpu_set_t others = second.cores;
	int here = sched_getcpu();
	if (second.any_core && here >= 0 && here < CPU_SETSIZE && CPU_ISSET(here, &others)) {
		CPU_CLR(here, &others);
		second.another_core = CPU_COUNT(&others) > 0;
		if (second.another_core)
			(void)pthread_attr_setaffinity_np(&attributes, sizeof others, &others);
	}
	bool started = pthread_create(&thread, &attributes, run_work, &second) == 0;
	pthread_attr_destroy(&attributes);
	// The core may have been taken from the process meanwhile.
	return started || pthread_create(&thread, nullptr, run_work, &second) == 0;
}

void pause_briefly()
{
#if defined(__x86_64__) || defined(__i386__)
	__builtin_ia32_pause();
#else
	sched_yield();
#endif
}

// Awake for a while, where the other runs on another core: a thread
// asleep until the other ends may take a millisecond or more to be woken,
// longer than the other's last piece of work usually takes. What is
// awaited is the work: the thread's own end (its stack given back) takes
// up to 0.07 ms more here, and the thread is left to it.
void await(pthread_t thread, const work &second)
{
	if (second.another_core) {
		const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(2);
		while (std::chrono::steady_clock::now() <= until) {
			if (second.done.load(std::memory_order_acquire)) {
				pthread_detach(thread);
				return;
			}
			pause_briefly();
		}
	}
	pthread_join(thread, nullptr);
}

} // namespace

bool run_together(const std::function<void()> &beside, const std::function<void()> &here)
{
	work second{beside, {}, false, false, nullptr};
	pthread_t thread;
	if (!start_elsewhere(thread, second))
		return false;
	std::exception_ptr here_threw;
	try {
		here();
	} catch (...) {
		here_threw = std::current_exception();
	}
	await(thread, second);
	if (here_threw)
		std::rethrow_exception(here_threw);
	if (second.threw)
		std::rethrow_exception(second.threw);
	return true;
}

// Here a thread begins in a fifth of a millisecond: none is started ahead.
void get_threads_ready(unsigned) {}

unsigned cores_at_hand()
{
	cpu_set_t cores;
	if (sched_getaffinity(0, sizeof cores, &cores) != 0)
		return 1;
	return static_cast<unsigned>(CPU_COUNT(&cores));
}
