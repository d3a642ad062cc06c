#ifndef CONSOLE_H
#define CONSOLE_H

// Everything the tool does that differs between the Windows console and
// other terminals.

// Readies standard output for the run; call once, before anything else.
void prepare_console();

// Sets the colours of the console from a command line of the Windows
// command interpreter's COLOR built-in, such as "COLOR 0F". Its outcome
// is ignored.
void set_console_colour(const char *command);

// Gives the terminal its own colours back where set_console_colour
// changed them for this run only.
void restore_console_colour();

#endif
