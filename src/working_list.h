#ifndef WORKING_LIST_H
#define WORKING_LIST_H

#include <cstdint>
#include <optional>
#include <string>

#include "file_failure.h"

extern const char entry_template_name[];
extern const char working_list_name[];

// The size of the working list before this run's entries were added, so
// that a run that fails later can take them out again.
struct working_list_mark {
	bool known = false;
	std::uintmax_t size = 0;
};

// Appends one entry line to the working list for every character of the
// entry template, with "&", "<" and ">" in the folder name written as
// references so that the pack list stays a well-formed document. Both
// files are found readable before anything is written; before tells what
// the working list held until then.
std::optional<file_failure> append_pack_entries(const std::string &folder_name,
    working_list_mark &before);

// Cuts the working list back to the size it had before this run.
std::optional<file_failure> restore_working_list(const working_list_mark &before);

#endif
