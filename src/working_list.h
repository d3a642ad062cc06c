#ifndef WORKING_LIST_H
#define WORKING_LIST_H

// The working list, data#1.txt: the head of the pack list and every
// entry the tool has added; and the entry template, help#1.txt, that
// shapes the entries. This unit alone opens, reads and writes them.

#include <cstdint>
#include <string>

#include "files.h"
#include "problem.h"

class working_list {
public:
	// Opens the list and takes the lock that keeps every other run in
	// this folder out until close.
	maybe_problem open_and_lock();
	// Gets what the copy of the list takes ready while other work is done.
	void get_copy_ready();
	// Reads the whole list and judges it, unless it is the file judged
	// last time, unchanged. Where copy is given and the list is read, the
	// list is copied into it too, beside the reading where text is the
	// bytes: copied then tells whether copy holds the list as judged, and
	// copy_error what kept it from taking all of it.
	maybe_problem check(file *copy = nullptr, bool *copied = nullptr, int *copy_error = nullptr);
	// The list as it was when it was judged.
	const file_stamp &judged() const { return stamp_; }
	// Writes the list as it was judged at the end of to, as text: the
	// start of the new pack list. Its size in to is text_size.
	int copy_into(file &to);
	std::uint64_t text_size() const;
	// Whether the list as judged holds an Item other than the tool's own
	// entry lines: one of the game's packs.
	bool holds_game_packs() const { return game_packs_; }
	// What follows the list: this run's entry lines, each on a line of
	// its own, a line end first where the list's last line has none.
	std::string followed_by(const std::string &entries) const;
	// Adds this run's entry lines at the end of the list, and takes them
	// out again.
	maybe_problem append(const std::string &entries, const char *advice = retry_advice);
	maybe_problem cut_back();
	// Lets go of the list and its lock.
	maybe_problem close();

private:
	maybe_problem judge(const file_stamp &now, file *copy, int &copy_error);

	file file_;
	// What the run learnt of the list when it last read it whole.
	bool judged_ = false;
	file_stamp stamp_;
	std::uint64_t bare_line_feeds_ = 0;
	bool ends_in_line_end_ = true;
	bool game_packs_ = true;
};

// The entry template's characters.
maybe_problem read_entry_template(std::string &separators);

// One entry line for every separator, around the folder name.
std::string pack_entries(const std::string &separators, const std::string &folder_name);

#endif
