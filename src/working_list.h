#ifndef WORKING_LIST_H
#define WORKING_LIST_H

#include <cstdint>
#include <string>

#include "files.h"
#include "problem.h"

extern const char entry_template_name[];
extern const char working_list_name[];

// Opens the working list and takes the lock that keeps every other run
// in this folder out until list is closed.
maybe_problem lock_working_list(file &list);

// The entry template's characters, as text mode reads them.
maybe_problem read_entry_template(std::string &separators);

// Appends one entry line to the working list for every separator, with
// "&", "<" and ">" in the folder name written as references. size_before
// tells what the list held until then.
maybe_problem append_pack_entries(file &list, const std::string &separators,
    const std::string &folder_name, std::uint64_t &size_before);

// Takes out again what this run appended.
maybe_problem cut_back_working_list(file &list, std::uint64_t size_before);

#endif
