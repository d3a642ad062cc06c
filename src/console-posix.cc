#include "console.h"

#include <cerrno>
#include <csignal>
#include <cstdio>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace {

const char reset_sequence[] = "\033[0m";
volatile std::sig_atomic_t colour_changed = 0;
bool input_ended = false;
int failed_read = 0;

// What a user or the system sends to end a run.
const int ending_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// The file to remove when a signal ends the run, if any: set only while
// the ending signals are blocked, so that the handler sees it whole.
char removed_when_ended[4096];

extern "C" void end_by_signal(int sig)
{
	if (colour_changed)
		(void)!write(STDOUT_FILENO, reset_sequence, sizeof reset_sequence - 1);
	if (removed_when_ended[0] != '\0')
		unlink(removed_when_ended);
	std::signal(sig, SIG_DFL);
	sigset_t set;
	sigemptyset(&set);
	sigaddset(&set, sig);
	sigprocmask(SIG_UNBLOCK, &set, nullptr);
	std::raise(sig);
	// The first process of a PID namespace is not ended by a signal's
	// default action: it ends as a shell tells a run ended by one.
	_exit(128 + sig);
}

bool ignored(int sig)
{
	struct sigaction now;
	return sigaction(sig, nullptr, &now) == 0 && now.sa_handler == SIG_IGN;
}

sigset_t ending_set()
{
	sigset_t set;
	sigemptyset(&set);
	for (int sig : ending_signals)
		sigaddset(&set, sig);
	return set;
}

void mask_ending_signals(int how)
{
	sigset_t set = ending_set();
	sigprocmask(how, &set, nullptr);
}

// A closed standard stream gets the null device, so that no file the
// tool opens later takes its place and its messages.
void open_closed_streams()
{
	for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; fd++) {
		if (fcntl(fd, F_GETFD) != -1 || errno != EBADF)
			continue;
		int null = open("/dev/null", O_RDWR);
		if (null >= 0 && null != fd) {
			dup2(null, fd);
			close(null);
		}
	}
}

} // namespace

void prepare_console()
{
	open_closed_streams();
	// A console that went away must not end the run half way: failed
	// writes to it are ignored. A file-size limit is a failed write, as a
	// full disk is.
	std::signal(SIGPIPE, SIG_IGN);
	std::signal(SIGXFSZ, SIG_IGN);
	// A signal ignored when the run began, as nohup starts it, stays so.
	for (int sig : ending_signals)
		if (!ignored(sig))
			std::signal(sig, end_by_signal);
}

// There is no command interpreter with COLOR here. On a terminal the
// colours are ANSI's; anywhere else nothing is written, so that piped
// output is exactly the tool's text.
void set_console_colour(console_colour colour)
{
	if (!isatty(STDOUT_FILENO))
		return;
	colour_changed = 1;
	std::fputs(colour == console_colour::bright_white ? "\033[40;97m" : "\033[40;92m", stdout);
	std::fflush(stdout);
}

void restore_console_colour()
{
	if (!colour_changed)
		return;
	std::fputs(reset_sequence, stdout);
	std::fflush(stdout);
}

bool read_input_line(std::string *line, std::size_t limit, bool &too_long)
{
	too_long = false;
	if (input_ended)
		return false;
	int c;
	for (std::size_t read = 0; (c = std::getchar()) != EOF && c != '\n'; read++) {
		if (read == input_line_bound) {
			too_long = true;
			return true;
		}
		if (line == nullptr)
			continue;
		if (line->size() < limit)
			*line += static_cast<char>(c);
		else
			too_long = true;
	}
	input_ended = c == EOF;
	if (input_ended && std::ferror(stdin))
		failed_read = errno != 0 ? errno : EIO;
	return !input_ended;
}

int input_error()
{
	return failed_read;
}

// A terminal hands over one line at a time, so nothing past the line
// read waits in standard input's buffer: what is left is the terminal's.
void discard_typed_ahead()
{
	if (isatty(STDIN_FILENO))
		(void)tcflush(STDIN_FILENO, TCIFLUSH);
}

void show_message(const std::string &line)
{
	std::string text = line + "\n";
	std::fwrite(text.data(), 1, text.size(), stderr);
	std::fflush(stderr);
}

void defer_interrupts()
{
	mask_ending_signals(SIG_BLOCK);
}

void remove_when_ended(const std::string &name)
{
	sigset_t ending = ending_set(), before;
	sigprocmask(SIG_BLOCK, &ending, &before);
	// A name cut short would be another file's: one that does not fit is
	// left for the next run's clean-up.
	std::size_t n = name.size() < sizeof removed_when_ended ? name.size() : 0;
	name.copy(removed_when_ended, n);
	removed_when_ended[n] = '\0';
	sigprocmask(SIG_SETMASK, &before, nullptr);
}

void allow_interrupts(const std::string &last_line)
{
	sigset_t pending;
	if (sigpending(&pending) == 0)
		for (int sig : ending_signals)
			if (sigismember(&pending, sig) == 1) {
				if (!last_line.empty())
					show_message(last_line);
				break;
			}
	mask_ending_signals(SIG_UNBLOCK);
}

namespace {

sigset_t before_blocked;

} // namespace

void block_interrupts()
{
	sigset_t ending = ending_set();
	sigprocmask(SIG_BLOCK, &ending, &before_blocked);
}

void unblock_interrupts()
{
	sigprocmask(SIG_SETMASK, &before_blocked, nullptr);
}
