// The main of every suite that runs the tool under test: native, or
// install.exe in a Wine prefix of the suite's own.

#include <csignal>

#include <sys/resource.h>

#include <gtest/gtest.h>

#include "tool.h"

int main(int argc, char **argv)
{
	std::signal(SIGPIPE, SIG_IGN);
	// A run ended by SIGQUIT must leave no core file in its folder.
	rlimit no_core = {0, 0};
	setrlimit(RLIMIT_CORE, &no_core);
	testing::InitGoogleTest(&argc, argv);
	start_tool_environment();
	int result = RUN_ALL_TESTS();
	stop_tool_environment();
	return result;
}
