/*
 * Builds the problems the tool reports and turns them into one line of text. problem_text gives
 * the fault, cause_of puts the tool's name and the place before it, and message_of adds the
 * advice. Problems made by content_problem carry their file as a pointer for cause_of to name,
 * while file_problem writes file and folder into what itself.
 */
#include "problem.h"

#include "files.h"

const char written_again_advice[] =
    "dlclist.xml was written again without this run's entries, run install again once that is fixed";

const char drive_advice[] =
    "copy install's folder to a drive that can be written, and start it there";

const char retry_advice[] =
    "nothing was changed, run install again once that is fixed";

std::string problem_text(const problem &p)
{
	if (p.line == 0)
		return p.what + p.after_line;
	return p.what + " on line " + std::to_string(p.line) + p.after_line;
}

std::string cause_of(const problem &p)
{
	std::string place = p.file != nullptr ? std::string(p.file) + " in " + run_folder() + " " : "";
	return "install: " + place + problem_text(p);
}

std::string message_of(const problem &p)
{
	return p.advice.empty() ? cause_of(p) : cause_of(p) + "; " + p.advice;
}

problem file_problem(const char *doing, const char *file, int error,
    const std::string &advice)
{
	// The file member stays null here, or cause_of would name file and folder twice.
	return {std::string("cannot ") + doing + " " + file + " in " + run_folder() + ": " +
	    system_reason(error), advice};
}

problem content_problem(const char *file, const std::string &what,
    const std::string &advice)
{
	// Only the pointer is kept, so the name must outlive the problem.
	return {what, advice, 0, "", file};
}

problem held_problem(const char *file)
{
	return content_problem(file, "is open in another program",
	    "close it there, then run install again");
}

problem denied_problem(const char *file)
{
	return content_problem(file, "is a file that Windows does not let you change (access denied)",
	    denied_advice);
}

problem read_only_problem(const char *file)
{
	return content_problem(file, "is read-only", read_only_advice);
}

problem foreign_link_problem(const char *file, long owner)
{
	return content_problem(file, "is a symbolic link of user " + std::to_string(owner) +
	    "'s, which install does not follow", std::string("put the file ") + file +
	    " itself in its place, or run install as that user");
}
