#ifndef FAULT_H
#define FAULT_H

#include <cstdint>
#include <optional>
#include <string>

// What is wrong with bytes the tool was given, and what to do about it.
// Where it is on a line of its own, line tells which, and the owner of
// the file puts "on line N" between what and after_line: the user's
// bytes quoted in what are never searched for a place to put it.
struct fault {
	std::string what;
	std::string advice;
	std::uint64_t line = 0;
	std::string after_line = "";
};
using maybe_fault = std::optional<fault>;

// What the fault says, its line put in.
inline std::string fault_text(const fault &f)
{
	if (f.line == 0)
		return f.what + f.after_line;
	return f.what + " on line " + std::to_string(f.line) + f.after_line;
}

#endif
