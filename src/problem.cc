#include "problem.h"

#include "files.h"

namespace {

// As it was named when the run began: a folder removed or renamed while
// the user typed has lost that name, and "." would tell nothing.
const std::string &run_folder()
{
	static const std::string folder = current_folder();
	return folder;
}

} // namespace

void note_run_folder()
{
	(void)run_folder();
}

const char written_again_advice[] =
    "dlclist.xml was written again without this run's entries, run install again once that is fixed";

const char drive_advice[] =
    "copy install's folder to a drive that can be written, and start it there";

const char retry_advice[] =
    "nothing was changed, run install again once that is fixed";

namespace {

problem advised(const std::string &what, const std::string &advice)
{
	return {what + "; " + advice, what.size()};
}

} // namespace

problem file_problem(const char *doing, const char *file, int error,
    const std::string &advice)
{
	return advised(std::string("install: cannot ") + doing + " " + file + " in " +
	    run_folder() + ": " + system_reason(error), advice);
}

problem content_problem(const char *file, const std::string &what,
    const std::string &advice)
{
	return advised(std::string("install: ") + file + " in " + run_folder() + " " + what, advice);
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

problem waiting_notice(const std::string &name)
{
	bool path = name.find_first_of("\\/") != std::string::npos;
	return {"install: waiting for " + (path ? name : name + " in " + run_folder()) +
	    ", which another program holds or Windows keeps from install for now"};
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

problem plain_problem(const std::string &what, const std::string &advice)
{
	return advised("install: " + what, advice);
}
