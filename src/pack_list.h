#ifndef PACK_LIST_H
#define PACK_LIST_H

// The pack list, dlclist.xml: the whole working list, then the lines that
// close Paths and SMandatoryPacksData.

#include <cstdint>
#include <string>

#include "files.h"
#include "problem.h"
#include "working_list.h"

// Whether the pack list may be written: where it leads is a file of its
// own, or nothing yet.
maybe_problem check_pack_list();

// The new pack list, written whole beside the old one before it takes
// the old one's place; where the pack list is a link, beside its target.
// Removed again unless put in place. Its file is made before the user
// types, and the working list copied into it while it is checked, so
// that what can fail is known before the prompt and a run has little
// left to do once the name is in.
class new_pack_list {
public:
	new_pack_list() = default;
	~new_pack_list();
	new_pack_list(const new_pack_list &) = delete;
	new_pack_list &operator=(const new_pack_list &) = delete;

	// Gives the new list the working list, which is judged as it is
	// copied: the first time, and again wherever the copy may no longer be
	// the list (the pack list leads elsewhere now, or has a name more than
	// it had, or the working list changed). A pack list that another file
	// in its place would not be (see replacing_changes), or whose owner,
	// permissions or attributes the run cannot give another file, is
	// written in place, and the working list only judged here.
	maybe_problem take_list(working_list &list);
	// After the working list as it was taken, the entry lines and the
	// closing lines.
	maybe_problem write(working_list &list, const std::string &entries);
	maybe_problem put_in_place();
	// Where the pack list was written in place: writes it again from the
	// working list as it was judged, without this run's entries.
	maybe_problem take_back(working_list &list);
	bool written_in_place() const { return in_place_; }
	// Removes the new list's file at once.
	void discard();

private:
	bool holds_list(working_list &list);
	maybe_problem still_own();
	maybe_problem make_file();
	maybe_problem write_in_place(working_list &list, const std::string &ending);
	int write_again(working_list &list);
	static int end_with(file &pack_list, std::uint64_t text, const std::string &ending);
	static int write_whole(file &pack_list, working_list &list, const std::string &ending);

	bool in_place_ = false;
	std::string target_, name_;
	// The new list, open from make_file until it is written whole, and,
	// natively locked, kept open until it is in place or removed: the
	// clean-up of other runs leaves it alone.
	file file_, held_;
	// Where the pack list is written in place, locked from before the
	// first write until the run is done with it.
	file lock_;
	// Made ready once the new list is written whole.
	replacement replacement_;
	bool made_ = false, taken_ = false;
	// How many bytes the new list holds.
	std::uint64_t written_ = 0;
};

#endif
