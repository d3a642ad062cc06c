#ifndef WORKING_LIST_H
#define WORKING_LIST_H

// The working list, data#1.txt: the head of the pack list and every
// entry the tool has added; and the entry template, help#1.txt, that
// shapes the entries.

#include <cstdint>
#include <string>

#include "files.h"
#include "problem.h"

// What a run learnt of the working list when it last read it whole.
struct list_seen {
	bool checked = false;
	file_stamp stamp;
	std::uint64_t bare_line_feeds = 0;
};

// Opens the working list and takes the lock that keeps every other run
// in this folder out until list is closed.
maybe_problem lock_working_list(file &list);

// Reads the whole list and judges it, unless it is as seen last time.
maybe_problem check_working_list(file &list, list_seen &seen);

// The bytes the list holds, before this run adds to it.
maybe_problem working_list_size(file &list, std::uint64_t &bytes);

// The entry template's characters.
maybe_problem read_entry_template(std::string &separators);

// One entry line for every separator, around the folder name.
std::string pack_entries(const std::string &separators, const std::string &folder_name);

// Appends the entry lines to the working list, in one write.
maybe_problem append_pack_entries(file &list, const std::string &entries);

// Takes out again what this run appended: the list goes back to the
// bytes it held before.
maybe_problem cut_back_working_list(file &list, std::uint64_t size_before);

#endif
