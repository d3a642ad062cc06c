#ifndef PROBLEM_H
#define PROBLEM_H

#include <cstdint>
#include <optional>
#include <string>

// What goes wrong, as the user is told it in one line: in which of the
// tool's files, if in one (named with the folder the run began in), what
// is wrong, on which line of it, if on one, and what to do about it.
// "on line N" goes between what and after_line: the user's bytes quoted
// in what are never searched for a place to put it.
struct problem {
	std::string what;
	std::string advice;
	std::uint64_t line = 0;
	std::string after_line = "";
	const char *file = nullptr;
};

using maybe_problem = std::optional<problem>;

// "<what>[ on line N]<after_line>"
std::string problem_text(const problem &p);
// "install: [<file> in <folder> ]<what>[ on line N]<after_line>"
std::string cause_of(const problem &p);
// The cause, then "; <advice>" where there is advice: the line shown.
std::string message_of(const problem &p);

// "cannot <doing> <file> in <folder>: <the system's reason>"
problem file_problem(const char *doing, const char *file, int error,
    const std::string &advice);
// "<file> in <folder> <what>"
problem content_problem(const char *file, const std::string &what,
    const std::string &advice);
// "<file> in <folder> is open in another program"
problem held_problem(const char *file);
// "<file> in <folder> is a file that Windows does not let you change ..."
problem denied_problem(const char *file);
// "<file> in <folder> is read-only"
problem read_only_problem(const char *file);
// "<file> in <folder> is a symbolic link of user <owner>'s, ..."
problem foreign_link_problem(const char *file, long owner);

// What to do where the pack list, written over, was written again
// as it was: nothing else was changed.
extern const char written_again_advice[];

// What to do about a file on a drive or file system that takes no writes.
extern const char drive_advice[];

// What to do when the run could not read, lock or write what it needed:
// it changed nothing.
extern const char retry_advice[];

#endif
