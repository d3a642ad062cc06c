#ifndef CONSOLE_H
#define CONSOLE_H

// Everything the tool does that differs between the Windows console and
// other terminals.

#include <string>

// Readies standard input and output for the run; call once, first.
void prepare_console();

// Sets the colours of the console from a command line of the Windows
// command interpreter's COLOR built-in, such as "COLOR 0F". Its outcome
// is ignored.
void set_console_colour(const char *command);

// Gives the terminal its own colours back where set_console_colour
// changed them for this run only.
void restore_console_colour();

// Reads one line of standard input into line, or past it where line is
// null; its LF is taken but not kept. A line typed into a console window
// comes as UTF-8; other input is the bytes that arrive. Returns false,
// now and from then on, once input has ended before a LF.
bool read_input_line(std::string *line);

// Shows one line of UTF-8 on standard error, as the console shows it.
void show_message(const std::string &line);

// From defer_interrupts to allow_interrupts, Ctrl+C, a console window
// that is closed and the signals that end a run wait: they take effect
// once allow_interrupts is called.
void defer_interrupts();
void allow_interrupts();

#endif
