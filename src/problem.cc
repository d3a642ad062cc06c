#include "problem.h"

#include "files.h"

const char retry_advice[] =
    "nothing was changed, run install again once that is fixed";

problem file_problem(const char *doing, const char *file, int error,
    const std::string &advice)
{
	return {std::string("install: cannot ") + doing + " " + file + " in " +
	    current_folder() + ": " + system_reason(error) + "; " + advice};
}

problem content_problem(const char *file, const std::string &what,
    const std::string &advice)
{
	return {std::string("install: ") + file + " in " + current_folder() + " " +
	    what + "; " + advice};
}

problem held_problem(const char *file)
{
	return content_problem(file, "is open in another program",
	    "close it there, then run install again");
}

problem read_only_problem(const char *file)
{
	return content_problem(file, "is read-only", read_only_advice);
}

problem plain_problem(const std::string &what, const std::string &advice)
{
	return {"install: " + what + "; " + advice};
}
