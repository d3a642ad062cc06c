#ifndef WORKING_LIST_H
#define WORKING_LIST_H

// The working list, data#1.txt: the head of the pack list and every
// entry the tool has added; and the entry template, help#1.txt, that
// shapes the entries. This unit alone opens, reads and writes them.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "files.h"
#include "problem.h"

class working_list {
public:
	// Opens the list and takes the lock that keeps every other run in
	// this folder out until close.
	maybe_problem open_and_lock();
	// Reads the whole list, in order, and judges it: fit to make a pack
	// list the game can read, and holding an Item other than the tool's
	// own entry lines (one of the game's packs). Where copy is given, each
	// block read goes there too once it is judged.
	maybe_problem check(text_copy *copy = nullptr);
	// Whether the list is still as it was when it was last judged.
	bool unchanged();
	// The list as it was last judged, read through this list's handle.
	const judged_text &judged() const { return text_; }
	// Adds this run's entry lines at the end of the list (none, not even
	// a line end, where there are none), and takes them out again.
	maybe_problem append(const std::string &entries, const char *advice = retry_advice);
	maybe_problem cut_back();
	// Gives each the text of every Item of the list as judged, in order,
	// as the reader finds them, with its line, until each says to stop.
	int read_items(const std::function<bool(std::string_view, std::uint64_t)> &each);
	// Lets go of the list and its lock.
	maybe_problem close();

private:
	file file_;
	// What the run learnt of the list when it last judged it whole, and
	// which file it was then.
	judged_text text_;
	file_stamp stamp_;
};

// The entry template's characters.
maybe_problem read_entry_template(std::string &separators);

// One entry line for every separator, around the folder name.
std::string pack_entries(const std::string &separators, const std::string &folder_name);
// The Items' texts of entry lines that pack_entries made.
std::vector<std::string> entry_texts(const std::string &entries);

#endif
