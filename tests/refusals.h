#ifndef TESTS_REFUSALS_H
#define TESTS_REFUSALS_H

// What the tool refuses and what it says of it: one table serves the
// checks on bytes and the runs of the built tool.

#include <string>
#include <vector>

struct refusal_case {
	std::string title;
	std::string input;
	// What and advice, as the message gives them after the file's place.
	std::string message;
};

// Folder names as typed, without their line end.
std::vector<refusal_case> refused_names();
// Entry templates' bytes.
std::vector<refusal_case> refused_templates();

#endif
