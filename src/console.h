#ifndef CONSOLE_H
#define CONSOLE_H

// Everything the tool does that differs between the Windows console and
// other terminals.

#include <cstddef>
#include <string>

// Readies standard input, output and error and the signals for the run;
// call once, first.
void prepare_console();

// The text colours of the dialogue, on black.
enum class console_colour { bright_white, light_green };

// Sets the colours of the whole console; its outcome is ignored.
void set_console_colour(console_colour colour);

// Gives the terminal its own colours back where set_console_colour
// changed them for this run only.
void restore_console_colour();

// Reads one line of standard input into line, or past it where line is
// null; its LF is taken but not kept, and so is all past its first limit
// bytes, too_long telling whether there was more. A line typed into a
// console window comes as UTF-8; other input is the bytes that arrive.
// Returns false, now and from then on, once input has ended before a LF.
// No line is read past input_line_bound bytes: what has no LF by then
// (input that never ends) is taken as a line that was too long.
bool read_input_line(std::string *line, std::size_t limit, bool &too_long);
inline constexpr std::size_t input_line_bound = 64 * 1024;
// The system's error that ended input, where a read failed; 0 where it
// ended as input ends.
int input_error();

// Drops what was typed into a console window or terminal and not read
// yet, so that only a key pressed from now on is read; input from a pipe
// or a file stays as it is.
void discard_typed_ahead();

// Shows one line of UTF-8 on standard error, as the console shows it.
void show_message(const std::string &line);

// From defer_interrupts to allow_interrupts, Ctrl+C, a console window
// that is closed and the signals that end a run wait: they take effect
// once allow_interrupts is called, which then first shows last_line, if
// any, on standard error, so that the user learns how the run ended.
void defer_interrupts();
void allow_interrupts(const std::string &last_line);

// Until it is called again with "", a Ctrl+C, a closed console window or
// a signal that ends the run removes the file at name first: a file the
// run made that nobody is to find.
void remove_when_ended(const std::string &name);

// While blocked (never twice at once), Ctrl+C, a closed console window and
// the signals that end a run wait: a file the run makes and its record
// for remove_when_ended go together.
void block_interrupts();
void unblock_interrupts();
class interrupts_blocked {
public:
	interrupts_blocked() { block_interrupts(); }
	~interrupts_blocked() { unblock_interrupts(); }
	interrupts_blocked(const interrupts_blocked &) = delete;
	interrupts_blocked &operator=(const interrupts_blocked &) = delete;
};

#endif
