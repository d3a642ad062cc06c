#ifndef PROBLEM_H
#define PROBLEM_H

#include <optional>
#include <string>

// Why a run does not do its job, as the one line the user is shown: what
// is wrong, naming the file and the folder, and what to do about it.
struct problem {
	std::string text;
	// Where "; <advice>" begins in text, if it has advice.
	std::size_t advice_at = std::string::npos;
	// What is wrong alone: where what to do does not hold any more.
	std::string cause() const { return text.substr(0, advice_at); }
};

using maybe_problem = std::optional<problem>;

// Takes down the folder the run began in, which every message names;
// call once, at the start.
void note_run_folder();

// "cannot <doing> <file> in <folder>: <the system's reason>; <advice>"
problem file_problem(const char *doing, const char *file, int error,
    const std::string &advice);
// "<file> in <folder> <what>; <advice>"
problem content_problem(const char *file, const std::string &what,
    const std::string &advice);
// "<file> in <folder> is open in another program; ..."
problem held_problem(const char *file);
// "<file> in <folder> is a file that Windows does not let you change ..."
problem denied_problem(const char *file);
// What the run says while it waits for a file: its name, or its path.
problem waiting_notice(const std::string &name);
// "<file> in <folder> is read-only; ..."
problem read_only_problem(const char *file);
// "<file> in <folder> is a symbolic link of user <owner>'s, ..."
problem foreign_link_problem(const char *file, long owner);
// "<what>; <advice>"
problem plain_problem(const std::string &what, const std::string &advice);

// What to do where the pack list, written over, was written again
// as it was: nothing else was changed.
extern const char written_again_advice[];

// What to do about a file on a drive or file system that takes no writes.
extern const char drive_advice[];

// What to do when the run could not read, lock or write what it needed:
// it changed nothing.
extern const char retry_advice[];

#endif
