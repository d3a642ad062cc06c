#include "console.h"

#include <csignal>
#include <cstdio>
#include <cstring>

#include <unistd.h>

namespace {

const char reset_sequence[] = "\033[0m";
volatile std::sig_atomic_t colour_changed = 0;
bool input_ended = false;

// What a user or the system sends to end a run.
const int ending_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// ANSI codes for the sixteen colour digits of COLOR, foreground; the
// background code is ten more.
const int ansi_code[16] = {
	30, 34, 32, 36, 31, 35, 33, 37,
	90, 94, 92, 96, 91, 95, 93, 97,
};

int colour_digit(char c)
{
	if (c >= '0' && c <= '9')
		return c - '0';
	if (c >= 'A' && c <= 'F')
		return c - 'A' + 10;
	if (c >= 'a' && c <= 'f')
		return c - 'a' + 10;
	return -1;
}

extern "C" void restore_and_die(int sig)
{
	if (colour_changed)
		(void)!write(STDOUT_FILENO, reset_sequence, sizeof reset_sequence - 1);
	std::signal(sig, SIG_DFL);
	std::raise(sig);
}

void mask_ending_signals(int how)
{
	sigset_t set;
	sigemptyset(&set);
	for (int sig : ending_signals)
		sigaddset(&set, sig);
	sigprocmask(how, &set, nullptr);
}

} // namespace

void prepare_console()
{
	// A console that went away must not end the run half way: failed
	// writes to it are ignored.
	std::signal(SIGPIPE, SIG_IGN);
}

// There is no command interpreter with COLOR here. On a terminal the two
// digits of the command become ANSI colours; anywhere else nothing is
// written, so that piped output is exactly the tool's text.
void set_console_colour(const char *command)
{
	const char prefix[] = "COLOR ";
	if (std::strncmp(command, prefix, sizeof prefix - 1) != 0)
		return;
	const char *digits = command + sizeof prefix - 1;
	int background = colour_digit(digits[0]);
	int foreground = background < 0 ? -1 : colour_digit(digits[1]);
	if (foreground < 0 || digits[2] != '\0' || !isatty(STDOUT_FILENO))
		return;

	if (!colour_changed) {
		colour_changed = 1;
		for (int sig : ending_signals)
			std::signal(sig, restore_and_die);
	}
	std::printf("\033[%d;%dm", ansi_code[background] + 10,
	    ansi_code[foreground]);
	std::fflush(stdout);
}

void restore_console_colour()
{
	if (!colour_changed)
		return;
	std::fputs(reset_sequence, stdout);
	std::fflush(stdout);
}

bool read_input_line(std::string *line)
{
	if (input_ended)
		return false;
	int c;
	while ((c = std::getchar()) != EOF && c != '\n')
		if (line != nullptr)
			*line += static_cast<char>(c);
	input_ended = c == EOF;
	return !input_ended;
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

void allow_interrupts()
{
	mask_ending_signals(SIG_UNBLOCK);
}
