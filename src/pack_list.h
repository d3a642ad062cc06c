#ifndef PACK_LIST_H
#define PACK_LIST_H

// The pack list, dlclist.xml: the whole working list, then the lines that
// close Paths and SMandatoryPacksData.

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>

#include "files.h"
#include "problem.h"

// Of an old pack list that is not what the working list makes, the most
// packs that are compared with the new list's: many more than the game's.
inline constexpr std::size_t most_old_packs = 4096;

struct old_pack {
	std::string text;
	std::uint64_t line;
};

// What an old pack list listed, where it is not what the working list
// as it was judged makes: its Items by their item_key, and whether those
// are all of them.
struct old_listing {
	bool differs = false;
	bool whole = true;
	std::unordered_map<std::string, old_pack> by_key;
};

// Whether the pack list may be written: where it leads is a file of its
// own, or nothing yet.
maybe_problem check_pack_list();

// The new pack list, written whole beside the old one before it takes
// the old one's place; where the pack list is a link, beside its target.
// Nobody but the run can open it before it is whole: natively it has no
// name until it takes the old one's place. The old list is judged,
// written over or given its place through the handle the run opened
// it with (again once the name is in, where it is still the same file).
// The new file is made before the user types, and the working list
// copied into it while it is checked, so that what can fail is known
// before the prompt and a run has little left to do once the name is in.
class new_pack_list {
public:
	new_pack_list() = default;
	~new_pack_list();
	new_pack_list(const new_pack_list &) = delete;
	new_pack_list &operator=(const new_pack_list &) = delete;

	// Whether the new list made last still holds the working list, which
	// did not change since it was judged where list_unchanged: the pack
	// list leads where it did, to the same file, with no name more than
	// it had (see file::replacing_changes).
	bool holds_list(bool list_unchanged);
	// Makes the new list anew, where it may take the old one's place;
	// copy is then where the working list goes as it is judged, the new
	// list's start, and what the old list is compared with. A pack list
	// that another file in its place would not be, or whose owner,
	// permissions or attributes the run cannot give another file, is
	// written over instead, once the name is in: nothing is made for it,
	// and the working list only compared.
	maybe_problem make(text_copy *&copy);
	// Once the working list copied is judged: what the old list listed
	// that it does not, and, before the prompt, the copy synced at once,
	// so that the wait after Enter holds only the entries' sync; once the
	// name is in, one sync after them does.
	maybe_problem made(const judged_text &list, bool before_the_prompt);
	// After the working list as it was judged, the entry lines and the
	// closing lines, on the disk.
	maybe_problem write(const judged_text &list, const std::string &entries);
	maybe_problem put_in_place();
	// Where the pack list was written over: writes it again from the
	// working list as it was judged, without this run's entries.
	maybe_problem write_without_entries(const judged_text &list);
	bool written_over() const { return stage_ == stage::written_over; }
	// What the old list listed, as it was when the new list was last made.
	const old_listing &old_packs() const { return old_packs_; }
	// Lets go of the old list while the user types, so that on Windows
	// other runs and programs may replace it meanwhile; holds_list opens
	// it again, and finds whether it is still the file it judged.
	void let_go_of_old();
	// Removes the new list at once, and lets go of the old one, whatever
	// the stage: what a step that fails leaves is for this to undo.
	void discard();

private:
	void note_old_packs();
	bool holds_old();
	maybe_problem open_old();
	maybe_problem make_file();
	maybe_problem name_file();
	maybe_problem still_own();
	void drop_new();
	maybe_problem write_over(const judged_text &list, const std::string &ending);
	int write_again(const judged_text &list);
	static int end_with(file &pack_list, std::uint64_t text, const std::string &ending);
	int write_whole(const judged_text &list, const std::string &ending);

	std::string target_, name_;
	// The pack list as it is, where there is one: open from make until
	// the run is done with it, and, where it is written over,
	// locked from before the first write, since tool folders of their own
	// may share it.
	file old_;
	// Which file it was, where there was one.
	file_stamp old_stamp_;
	// The new list, open from make_file until it is written whole, and
	// kept open until it is in place or removed: natively locked once it
	// has a name, so that the clean-up of other runs leaves it alone.
	file file_, kept_;
	replacement replacement_;
	// Where the new list is: nothing made (or, once in place, nothing
	// left to undo); made, with the working list in it; none, the old
	// list being written over instead (once it is, under its lock);
	// whole on the disk; in the old list's place.
	enum class stage { none, made, to_write_over, written_over, ready, in_place };
	stage stage_ = stage::none;
	// Whether the new list was made without a name.
	bool unnamed_ = false;
	// How many bytes the new list holds.
	std::uint64_t new_size_ = 0;
	// From make to made: the copy of the working list, and what compares
	// it with the old list, where that can be read.
	std::optional<same_bytes> same_;
	std::optional<text_copy> copy_;
	// What the old list listed, where it is not what the working list makes.
	old_listing old_packs_;
};

#endif
