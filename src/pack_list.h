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
// Removed again unless put in place.
class new_pack_list {
public:
	new_pack_list() = default;
	~new_pack_list();
	new_pack_list(const new_pack_list &) = delete;
	new_pack_list &operator=(const new_pack_list &) = delete;

	// The working list as it was judged, then the entry lines and the
	// closing lines. What a stopped run left beside it goes first. A pack
	// list that another file in its place would not be (see
	// replacing_changes), or whose owner, permissions or attributes the
	// run cannot give another file, is written in place.
	maybe_problem write(working_list &list, const std::string &entries);
	maybe_problem put_in_place();
	// Where the pack list was written in place: writes it again from the
	// working list as it was judged, without this run's entries.
	maybe_problem take_back(working_list &list);
	bool written_in_place() const { return in_place_; }

private:
	maybe_problem write_beside(working_list &list, const std::string &ending, bool &kept);
	maybe_problem write_in_place(working_list &list, const std::string &ending);
	int write_again(working_list &list);
	static int write_whole(file &pack_list, working_list &list, const std::string &ending);

	bool in_place_ = false;
	std::string target_, name_;
	// The new list kept open, natively locked, until it is in place or
	// removed: the clean-up of other runs leaves it alone.
	file held_;
};

#endif
