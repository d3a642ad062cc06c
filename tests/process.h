#ifndef TESTS_PROCESS_H
#define TESTS_PROCESS_H

#include <chrono>
#include <string>
#include <vector>

// A child process with its standard streams on pipes, or with all three on
// one pseudo-terminal, or with a standard output that nobody reads (the
// pipe's reading end is closed before the child starts). Deadlines only keep a broken run from hanging the
// suite; nothing here measures time.
class child_process {
public:
	enum class streams { pipes, terminal, output_unread };

	child_process(const std::vector<std::string> &argv, const std::string &dir,
	    const std::vector<std::string> &environment, streams how = streams::pipes);
	~child_process();
	child_process(const child_process &) = delete;
	child_process &operator=(const child_process &) = delete;
	// Takes the process and its streams over; other is left with none.
	child_process(child_process &&other) noexcept;

	void write_input(const std::string &text);
	void close_input();
	// Closes a terminal's every end, as a window that goes away does.
	void hang_up();

	// Reads until standard output holds text; false if the process ended
	// or the deadline passed first.
	bool read_until(const std::string &text,
	    std::chrono::milliseconds deadline = std::chrono::seconds(60));
	// The same for a terminal's screen: text as screen_text() gives it.
	bool read_until_shown(const std::string &text,
	    std::chrono::milliseconds deadline = std::chrono::seconds(60));

	// On a pseudo-terminal: waits until the program reads the keyboard
	// itself, without the terminal's line editing, as Wine's console does
	// once it reads a line; keys typed before then are the terminal's.
	bool wait_for_raw_mode(std::chrono::milliseconds deadline = std::chrono::seconds(60));

	void send_signal(int sig);

	bool running();

	// Waits for the process to end and takes the rest of its output.
	// Returns the exit status, minus the signal that ended it, or
	// deadline_passed if it did not end by the deadline (it is killed then).
	int finish(std::chrono::milliseconds deadline = std::chrono::seconds(60));
	static constexpr int deadline_passed = -1000;
	// The most memory the process held, once it has ended.
	long peak_kib() const { return peak_kib_; }
	int pid() const { return pid_; }

	const std::string &out() const { return out_; }
	const std::string &err() const { return err_; }

private:
	bool pump(std::chrono::milliseconds wait);
	bool read_until_seen(const std::string &text, bool on_screen,
	    std::chrono::milliseconds deadline);
	void reap(bool block);

	int pid_ = -1;
	int in_ = -1, out_fd_ = -1, err_fd_ = -1;
	std::string pending_input_;
	bool close_after_input_ = false;
	std::string out_, err_;
	bool exited_ = false;
	int status_ = -1;
	long peak_kib_ = 0;
};

// What a terminal shows of output: its escape sequences and CRs taken out.
std::string screen_text(const std::string &output);

#endif
