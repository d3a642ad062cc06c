/*
 * Starts a program with its standard streams on pipes or on a pseudo-terminal, feeds it input and
 * gathers what it writes. The constructor forks and leaves the parent its ends of the streams;
 * after that pump() does the reading and writing, with one poll() over the open descriptors. Input
 * waits in pending_input_ until the child takes it, so its output is drained meanwhile and a full
 * pipe does not stall both sides. The waiting methods call pump() in short slices until their
 * condition, the end or a deadline, and reap() records the exit once. A descriptor of -1 is
 * closed.
 */
#include "process.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace {

// Reads errno, so it must follow the failed call with nothing between them.
void fail(const char *what)
{
	throw std::runtime_error(std::string(what) + ": " + std::strerror(errno));
}

// The child's dup2() copies on 0, 1 and 2 lose the close-on-exec flag, the originals keep it.
// Without the flag the child would hold the writing end of its own input and never see that input
// end.
void make_pipe(int fds[2])
{
	if (pipe2(fds, O_CLOEXEC) != 0)
		fail("pipe");
}

// Runs in the forked child and ends in the new program or in _exit(), so the test process's exit
// handlers and destructors do not run a second time. finish() returns 126 for a folder that cannot
// be entered, 127 for a program that cannot be run.
[[noreturn]] void exec_child(const std::vector<std::string> &argv,
    const std::string &dir, const std::vector<std::string> &environment)
{
	if (chdir(dir.c_str()) != 0)
		_exit(126);
	// The tests ignore SIGPIPE; the child starts as a shell would start it.
	std::signal(SIGPIPE, SIG_DFL);
	// putenv() keeps the pointer instead of copying, so the strings must live until execvp().
	for (const std::string &setting : environment)
		putenv(const_cast<char *>(setting.c_str()));
	std::vector<char *> args;
	for (const std::string &arg : argv)
		args.push_back(const_cast<char *>(arg.c_str()));
	args.push_back(nullptr);
	execvp(args[0], args.data());
	_exit(127);
}

} // namespace

child_process::child_process(const std::vector<std::string> &argv,
    const std::string &dir, const std::vector<std::string> &environment,
    streams how)
{
	if (how == streams::terminal) {
		int master;
		pid_ = forkpty(&master, nullptr, nullptr, nullptr);
		if (pid_ < 0)
			fail("forkpty");
		if (pid_ == 0)
			exec_child(argv, dir, environment);
		// One master serves both directions; the duplicate lets in_ and out_fd_ be closed apart.
		// The terminal hangs up only when both are closed, as hang_up() does.
		in_ = master;
		out_fd_ = dup(master);
		fcntl(out_fd_, F_SETFD, FD_CLOEXEC);
		fcntl(in_, F_SETFD, FD_CLOEXEC);
	} else {
		int in[2], out[2], err[2];
		make_pipe(in);
		make_pipe(out);
		make_pipe(err);
		// Closed before the fork, so that no process holds a reading end and the child's writes
		// fail; -1 makes pump() pass over it.
		if (how == streams::output_unread) {
			close(out[0]);
			out[0] = -1;
		}
		pid_ = fork();
		if (pid_ < 0)
			fail("fork");
		if (pid_ == 0) {
			dup2(in[0], 0);
			dup2(out[1], 1);
			dup2(err[1], 2);
			exec_child(argv, dir, environment);
		}
		// While the parent held the child's writing ends, reads would never report the end of
		// output.
		close(in[0]);
		close(out[1]);
		close(err[1]);
		in_ = in[1];
		out_fd_ = out[0];
		err_fd_ = err[0];
	}
	// A write larger than the pipe's room then takes a part and returns. On a terminal the
	// duplicated descriptor shares this flag, so reads there can give EAGAIN too.
	fcntl(in_, F_SETFL, fcntl(in_, F_GETFL) | O_NONBLOCK);
}

child_process::child_process(child_process &&other) noexcept
    : pid_(std::exchange(other.pid_, -1)), in_(std::exchange(other.in_, -1)),
      out_fd_(std::exchange(other.out_fd_, -1)), err_fd_(std::exchange(other.err_fd_, -1)),
      pending_input_(std::move(other.pending_input_)), close_after_input_(other.close_after_input_),
      out_(std::move(other.out_)), err_(std::move(other.err_)), exited_(other.exited_),
      status_(other.status_), peak_kib_(other.peak_kib_)
{
}

child_process::~child_process()
{
	if (!exited_ && pid_ > 0) {
		kill(pid_, SIGKILL);
		reap(true);
	}
	for (int fd : {in_, out_fd_, err_fd_})
		if (fd >= 0)
			close(fd);
}

void child_process::write_input(const std::string &text)
{
	pending_input_ += text;
	pump(std::chrono::milliseconds(0));
}

// The close waits for queued input: pump() closes in_ on its first call that finds pending_input_
// empty.
void child_process::close_input()
{
	close_after_input_ = true;
	pump(std::chrono::milliseconds(0));
}

void child_process::hang_up()
{
	for (int *fd : {&in_, &out_fd_}) {
		if (*fd >= 0)
			close(*fd);
		*fd = -1;
	}
}

void child_process::reap(bool block)
{
	// Once waited for, the process id may belong to another process.
	if (exited_)
		return;
	int status;
	rusage usage;
	pid_t r = wait4(pid_, &status, block ? 0 : WNOHANG, &usage);
	if (r == pid_) {
		exited_ = true;
		// Exit status 1 stays 1, a death by SIGKILL (9) becomes -9; deadline_passed, -1000, lies
		// outside both ranges.
		status_ = WIFEXITED(status) ? WEXITSTATUS(status) :
		    WIFSIGNALED(status) ? -WTERMSIG(status) : -1;
		peak_kib_ = usage.ru_maxrss;
	}
}

bool child_process::running()
{
	reap(false);
	return !exited_;
}

// Moves what is ready between the pipes and the buffers, waiting at most
// wait for something to happen. Returns false once no output stream is
// left open.
bool child_process::pump(std::chrono::milliseconds wait)
{
	if (in_ >= 0 && pending_input_.empty() && close_after_input_) {
		close(in_);
		in_ = -1;
	}
	pollfd fds[3];
	int n = 0;
	if (out_fd_ >= 0)
		fds[n++] = {out_fd_, POLLIN, 0};
	if (err_fd_ >= 0)
		fds[n++] = {err_fd_, POLLIN, 0};
	if (n == 0)
		return false;
	// An empty pipe is writable at once, so asking without input to send would make each poll()
	// return immediately.
	bool writing = in_ >= 0 && !pending_input_.empty();
	if (writing)
		fds[n++] = {in_, POLLOUT, 0};
	if (poll(fds, n, static_cast<int>(wait.count())) < 0 && errno != EINTR)
		fail("poll");
	for (int i = 0; i < n; i++) {
		if (fds[i].revents == 0)
			continue;
		if (fds[i].fd == in_ && writing) {
			ssize_t w = write(in_, pending_input_.data(), pending_input_.size());
			// A part taken is cut from the front. On an error such as EPIPE the rest is dropped,
			// as nobody will read it.
			if (w > 0)
				pending_input_.erase(0, w);
			else if (w < 0 && errno != EAGAIN)
				pending_input_.clear();
			continue;
		}
		char buffer[65536];
		ssize_t r = read(fds[i].fd, buffer, sizeof buffer);
		std::string &into = fds[i].fd == out_fd_ ? out_ : err_;
		if (r > 0) {
			into.append(buffer, r);
		} else if (r == 0 || errno != EAGAIN) {
			// End of output; a pseudo-terminal says EIO once the child is gone.
			int &fd = fds[i].fd == out_fd_ ? out_fd_ : err_fd_;
			close(fd);
			fd = -1;
		}
	}
	return out_fd_ >= 0 || err_fd_ >= 0;
}

bool child_process::read_until_seen(const std::string &text, bool on_screen,
    std::chrono::milliseconds deadline)
{
	auto end = std::chrono::steady_clock::now() + deadline;
	// Searches the whole output each time, so a text or an escape sequence split between two reads
	// is still recognised.
	auto seen = [&] {
		return (on_screen ? screen_text(out_) : out_).find(text) != std::string::npos;
	};
	while (!seen()) {
		if (std::chrono::steady_clock::now() >= end)
			return false;
		if (!pump(std::chrono::milliseconds(50)) && !running())
			return seen();
	}
	return true;
}

bool child_process::read_until(const std::string &text,
    std::chrono::milliseconds deadline)
{
	return read_until_seen(text, false, deadline);
}

bool child_process::read_until_shown(const std::string &text,
    std::chrono::milliseconds deadline)
{
	return read_until_seen(text, true, deadline);
}

bool child_process::wait_for_raw_mode(std::chrono::milliseconds deadline)
{
	auto end = std::chrono::steady_clock::now() + deadline;
	for (;;) {
		termios t;
		if (tcgetattr(in_, &t) == 0 && !(t.c_lflag & ICANON))
			return true;
		if (std::chrono::steady_clock::now() >= end)
			return false;
		if (!pump(std::chrono::milliseconds(20)) && !running())
			return false;
	}
}

void child_process::send_signal(int sig)
{
	if (!exited_)
		kill(pid_, sig);
}

int child_process::finish(std::chrono::milliseconds deadline)
{
	auto end = std::chrono::steady_clock::now() + deadline;
	auto quiet_since = std::chrono::steady_clock::time_point::max();
	for (;;) {
		auto now = std::chrono::steady_clock::now();
		if (now >= end) {
			kill(pid_, SIGKILL);
			reap(true);
			return deadline_passed;
		}
		std::size_t before = out_.size() + err_.size();
		bool open = pump(std::chrono::milliseconds(50));
		bool ended = !running();
		if (!open && ended)
			break;
		// Something the process started may keep its output open after
		// it ended; what it wrote has arrived once the streams go quiet.
		if (ended) {
			// Output since the last round restarts the quiet time; max() means that no quiet has
			// begun.
			if (out_.size() + err_.size() != before)
				quiet_since = std::chrono::steady_clock::time_point::max();
			else if (quiet_since == std::chrono::steady_clock::time_point::max())
				quiet_since = now;
			else if (now - quiet_since > std::chrono::milliseconds(500))
				break;
		}
	}
	return status_;
}

// "\033[40;97mabc\r\n" gives "abc\n": the inner loop stops on the m, and the outer i++ steps past
// it. A sequence cut off at the end is dropped.
std::string screen_text(const std::string &output)
{
	std::string text;
	for (std::size_t i = 0; i < output.size(); i++) {
		char c = output[i];
		if (c == '\033' && i + 1 < output.size() && output[i + 1] == '[') {
			// A control sequence ends at its first byte from @ to ~.
			i += 2;
			while (i < output.size() && !(output[i] >= '@' && output[i] <= '~'))
				i++;
		} else if (c == '\033' && i + 1 < output.size() && output[i + 1] == ']') {
			// An operating system command ends at BEL.
			while (i < output.size() && output[i] != '\a')
				i++;
		} else if (c != '\r') {
			text += c;
		}
	}
	return text;
}
