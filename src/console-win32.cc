#include "console.h"

#include <cstdio>
#include <cstdlib>

void prepare_console()
{
}

void set_console_colour(const char *command)
{
	// The command interpreter writes to the same console; let what the
	// tool has shown so far reach it first.
	std::fflush(stdout);
	(void)std::system(command);
}

// COLOR changes the whole console window and stays so after the tool
// exits, as the command interpreter's own COLOR does.
void restore_console_colour()
{
}
