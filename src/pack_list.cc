#include "pack_list.h"

#include "console.h"
#include "entry_rules.h"
#include "file_names.h"
#include "list_checker.h"

namespace {

const char closing_lines[] = "        </Paths>\n</SMandatoryPacksData>\n";

const std::string replace_advice =
    std::string("delete ") + pack_list_name + ", or put a file of that name in its place";
const std::string folder_advice = std::string("rename that folder or move it elsewhere: ") +
    "install writes the file " + pack_list_name + " itself";
const std::string rewrite_advice =
    std::string("delete ") + pack_list_name + ", install writes it anew";

const int names_to_try = 100;
// As long as a run in this folder waits for the working list.
const int pack_list_lock_seconds = 8;

problem replace_problem(int error)
{
	if (is_held_by_another_program(error))
		return held_problem(pack_list_name);
	if (is_access_denied(error))
		return denied_problem(pack_list_name);
	return file_problem("replace", pack_list_name, error, retry_advice);
}

problem unnamed_target()
{
	return content_problem(pack_list_name, "leads to a file whose name is not Unicode text",
	    std::string("put the file ") + pack_list_name + " itself in place of the link");
}

// Where the pack list is a link, the file it leads to is named: the
// write goes there, into that file's folder.
problem write_problem(int error, const std::string &target)
{
	if (is_held_by_another_program(error) || is_access_denied(error))
		return replace_problem(error);
	std::string advice = is_read_only_drive(error) ? drive_advice :
	    "make it a file that install can write, then run install again";
	if (is_link(pack_list_name))
		return content_problem(pack_list_name, "leads to " + target + ", which install cannot "
		    "write: " + system_reason(error), advice);
	return file_problem("write", pack_list_name, error, advice);
}

problem kind_problem(file_kind kind, bool link)
{
	// Deleting a link deletes no folder; a folder may hold the user's files.
	if (kind == file_kind::folder)
		return content_problem(pack_list_name, "is a folder, not a file",
		    link ? replace_advice : folder_advice);
	if (kind == file_kind::socket)
		return content_problem(pack_list_name, "leads to a socket, not a file", replace_advice);
	if (kind == file_kind::link_loop)
		return content_problem(pack_list_name, "is a loop of links that leads to no file",
		    replace_advice);
	return content_problem(pack_list_name, "leads to a device or a FIFO, not a file",
	    replace_advice);
}

const char nothing_else_advice[] = "run install again once nothing else writes that folder";

problem new_list_changed()
{
	return content_problem(pack_list_name, "cannot be written: another program changed the new "
	    "list install made beside it while install waited", nothing_else_advice);
}

} // namespace

maybe_problem check_pack_list()
{
	if (long owner = foreign_link_owner(pack_list_name); owner >= 0)
		return foreign_link_problem(pack_list_name, owner);
	const file_kind kind = kind_of(pack_list_name);
	if (kind != file_kind::missing && kind != file_kind::regular)
		return kind_problem(kind, is_link(pack_list_name));
	if (is_read_only(pack_list_name))
		return read_only_problem(pack_list_name);
	// A file that cannot be looked at is none of these.
	if (kind == file_kind::missing)
		return std::nullopt;
	if (same_file(pack_list_name, working_list_name))
		return content_problem(pack_list_name,
		    std::string("is the working list ") + working_list_name + " itself", rewrite_advice);
	if (same_file(pack_list_name, entry_template_name))
		return content_problem(pack_list_name,
		    std::string("is the entry template ") + entry_template_name + " itself",
		    rewrite_advice);
	if (same_file(pack_list_name, own_executable()))
		return content_problem(pack_list_name, "is install itself", rewrite_advice);
	return std::nullopt;
}

new_pack_list::~new_pack_list()
{
	discard();
}

// A name is removed only while it still leads to the file the run made.
void new_pack_list::drop_new()
{
	replacement_.drop();
	bool same = false;
	if (!name_.empty() && kept_.is_named(name_.c_str(), same) == 0 && same && !is_link(name_))
		remove_file(name_);
	if (!name_.empty()) {
		name_.clear();
		remove_when_ended("");
	}
	(void)file_.close();
	(void)kept_.close();
	stage_ = stage::none;
	unnamed_ = false;
}

void new_pack_list::discard()
{
	drop_new();
	(void)old_.close();
}

// Opened once, to write, so that a file that cannot be written, or
// another program that holds it (Windows), is told before the name is
// typed, and every later look and write is at this file.
maybe_problem new_pack_list::open_old()
{
	(void)old_.close();
	old_stamp_ = file_stamp();
	target_ = link_target(pack_list_name);
	if (target_.empty())
		return unnamed_target();
	int e = old_.open_to_overwrite(target_);
	if (is_missing_file(e))
		return std::nullopt;
	if (e != 0)
		return write_problem(e, target_);
	file_kind kind;
	if (int e = old_.kind(kind))
		return file_problem("read", pack_list_name, e, retry_advice);
	if (kind != file_kind::regular)
		return kind_problem(kind, is_link(pack_list_name));
	if (int e = old_.stamp(old_stamp_))
		return file_problem("read", pack_list_name, e, retry_advice);
	if (int e = wait_while_held(target_))
		return replace_problem(e);
	return std::nullopt;
}

void new_pack_list::let_go_of_old()
{
	(void)old_.close();
}

// The old list as it was judged: opened again where the run let go of
// it, and the same file, found as it was (or still missing).
bool new_pack_list::holds_old()
{
	const bool had_old = old_stamp_.index != 0 || old_stamp_.volume != 0;
	if (!old_.is_open()) {
		int e = old_.open_to_overwrite(target_);
		if (is_missing_file(e))
			return !had_old;
		file_stamp now;
		if (e != 0 || old_.stamp(now) != 0 || now.volume != old_stamp_.volume ||
		    now.index != old_stamp_.index)
			return false;
	}
	bool same = false;
	return had_old && old_.is_named(target_.c_str(), same) == 0 && same;
}

maybe_problem new_pack_list::make_file()
{
	if (auto trouble = open_old())
		return trouble;
	bool changes = false;
	if (old_.is_open()) {
		if (int e = old_.replacing_changes(target_, changes))
			return file_problem("read", pack_list_name, e, retry_advice);
	}
	remove_names_beside(target_);
	if (changes) {
		stage_ = stage::to_write_over;
		return std::nullopt;
	}
	int e = file_.create_unnamed(target_);
	unnamed_ = e == 0;
	if (is_unsupported(e)) {
		// Until the file's name is noted for removal, a stop would leave it.
		interrupts_blocked until_noted;
		std::string name;
		for (int attempt = 0; attempt < names_to_try; attempt++) {
			name = name_beside(target_);
			e = file_.create_new(name, target_);
			if (!is_existing_file(e))
				break;
		}
		if (e == 0) {
			name_ = name;
			remove_when_ended(name_);
		}
	}
	if (is_access_denied(e))
		return content_problem(pack_list_name, "cannot be written: Windows does not let "
		    "install make files in its folder (access denied)", denied_advice);
	if (e == 0)
		e = file_.open_in(kept_);
	if (e != 0)
		return file_problem("write", pack_list_name, e, retry_advice);
	stage_ = stage::made;
	// A file without a name is given its rights at once; one that has a
	// name, only once it is whole, so that nobody can open it before.
	bool kept = true;
	if (unnamed_ && (e = file_.copy_rights_of(old_, kept)) != 0)
		return file_problem("write", pack_list_name, e, retry_advice);
	// Only the file itself keeps who owns it and who may read it.
	if (!kept) {
		drop_new();
		stage_ = stage::to_write_over;
	}
	return std::nullopt;
}

bool new_pack_list::holds_list(bool list_unchanged)
{
	if (stage_ == stage::none || link_target(pack_list_name) != target_ || !list_unchanged)
		return false;
	if (!holds_old())
		return false;
	bool changes = false;
	return !old_.is_open() || stage_ == stage::to_write_over ||
	    (old_.replacing_changes(target_, changes) == 0 && !changes);
}

// The packs of an old list that is not what the working list makes:
// what the reader finds of them, at most most_old_packs, and whether
// those are all. Nothing where it cannot be read.
void new_pack_list::note_old_packs()
{
	old_packs_.differs = true;
	list_checker reader;
	reader.watch_items([&](std::string_view text, std::uint64_t line) {
		if (trimmed_item_text(text).empty())
			return;
		if (old_packs_.by_key.size() == most_old_packs) {
			old_packs_.whole = false;
			return;
		}
		old_packs_.by_key.emplace(item_key(text), old_pack{std::string(text), line});
	});
	std::uint64_t read;
	int e = read_in_order(old_, UINT64_MAX, read, [&](const char *bytes, std::size_t n) {
		reader.feed(bytes, n);
		return !reader.failed() && old_packs_.whole;
	});
	if (e != 0)
		old_packs_ = old_listing();
}

maybe_problem new_pack_list::make(text_copy *&copy)
{
	discard();
	if (auto trouble = make_file())
		return trouble;
	// The old list is compared as the working list is copied: most often
	// it is what the working list made, and read once.
	same_.reset();
	if (old_.is_open() && old_.rewind() == 0)
		same_.emplace(old_);
	copy_.emplace(stage_ == stage::made ? &file_ : nullptr, same_ ? &*same_ : nullptr);
	copy = &*copy_;
	return std::nullopt;
}

maybe_problem new_pack_list::made(const judged_text &list, bool before_the_prompt)
{
	old_packs_ = old_listing();
	if (same_) {
		bool whole = false;
		same_->compare(as_written(list.followed_by("") + closing_lines));
		if (same_->is_whole(whole) == 0 && !whole)
			note_old_packs();
	}
	int e = copy_->error();
	if (e == 0 && stage_ == stage::made && before_the_prompt)
		e = file_.sync();
	if (e != 0)
		return file_problem("write", pack_list_name, e, retry_advice);
	new_size_ = list.text_size;
	return std::nullopt;
}

maybe_problem new_pack_list::write(const judged_text &list, const std::string &entries)
{
	// Waited for now, so that the append and the replacement follow each
	// other at once.
	if (int e = wait_while_held(target_))
		return replace_problem(e);
	std::string ending = as_written(list.followed_by(entries) + closing_lines);
	if (stage_ == stage::to_write_over)
		return write_over(list, ending);
	if (auto trouble = still_own())
		return trouble;
	int e = end_with(file_, list.text_size, ending);
	new_size_ = list.text_size + ending.size();
	bool kept = true;
	if (e == 0 && !unnamed_)
		e = file_.copy_rights_of(old_, kept);
	if (e == 0 && !kept) {
		drop_new();
		stage_ = stage::to_write_over;
		return write_over(list, ending);
	}
	if (e == 0)
		e = file_.sync();
	int closed = file_.close();
	if (e == 0)
		e = closed;
	if (e != 0)
		return file_problem("write", pack_list_name, e, retry_advice);
	stage_ = stage::ready;
	return std::nullopt;
}

// After the working list as judged, text bytes long, ending, and
// nothing after: the size tells that all of it is there.
int new_pack_list::end_with(file &pack_list, std::uint64_t text, const std::string &ending)
{
	const std::uint64_t meant = text + ending.size();
	std::uint64_t size = 0;
	int e = pack_list.write_next(ending);
	if (e == 0)
		e = pack_list.size(size);
	// Longer where an old list is written over; cut only then, since a
	// cut is a write of its own to the file system's journal.
	if (e == 0 && size > meant) {
		e = pack_list.cut_to(meant);
		if (e == 0)
			e = pack_list.size(size);
	}
	if (e == 0 && size != meant)
		e = cut_short_error;
	return e;
}

// The working list as judged, then ending, from the file's start on, on
// the disk, through a handle of its own, whose close is told too.
int new_pack_list::write_whole(const judged_text &list, const std::string &ending)
{
	file pack_list;
	int e = old_.open_in(pack_list);
	if (e == 0)
		e = pack_list.rewind();
	text_copy copy(&pack_list);
	if (e == 0)
		e = list.copy_into(copy);
	if (e == 0)
		e = end_with(pack_list, list.text_size, ending);
	if (e == 0)
		e = pack_list.sync();
	int closed = pack_list.close();
	return e != 0 ? e : closed;
}

// Under the lock, the run checks that the name still leads to the file it
// opened, and writes that file. Room for the new list is made first, so
// that a full disk or a file-size limit is told before a byte of the old
// list is written over.
maybe_problem new_pack_list::write_over(const judged_text &list, const std::string &ending)
{
	bool taken = false, same = false;
	if (int e = old_.lock(pack_list_lock_seconds, taken))
		return file_problem("lock", pack_list_name, e, retry_advice);
	if (!taken)
		return content_problem(pack_list_name, "is in use by a run of install in another folder",
		    "let it finish, then run install again");
	if (int e = old_.is_named(target_.c_str(), same))
		return file_problem("read", pack_list_name, e, retry_advice);
	if (!same)
		return content_problem(pack_list_name, "cannot be written: another program put another "
		    "file in its place while install wrote it", nothing_else_advice);
	file room;
	int e = old_.open_in(room);
	if (e == 0)
		e = room.reserve(list.text_size + ending.size());
	int closed = room.close();
	if (e == 0)
		e = closed;
	if (e != 0)
		return file_problem("write", pack_list_name, e, retry_advice);
	e = write_whole(list, ending);
	if (e == 0) {
		stage_ = stage::written_over;
		return std::nullopt;
	}
	int again = write_again(list);
	return file_problem("write", pack_list_name, e, again == 0 ? written_again_advice :
	    std::string("it may be cut short, and the next run writes it whole from ") +
	    working_list_name);
}

int new_pack_list::write_again(const judged_text &list)
{
	return write_whole(list, as_written(list.followed_by("") + closing_lines));
}

// Named only now, under a name nobody can tell in advance, and put in
// place at once, as long as the name still leads to the file the run
// holds. What the pack list's own name leads to is replaced, whatever it
// is now: a rename writes into no file.
maybe_problem new_pack_list::name_file()
{
	if (!unnamed_)
		return std::nullopt;
	std::string name;
	int e = 0;
	for (int attempt = 0; attempt < names_to_try; attempt++) {
		name = name_beside(target_);
		e = kept_.give_name(name);
		if (!is_existing_file(e))
			break;
	}
	if (is_existing_file(e))
		return content_problem(pack_list_name, "cannot be written: the " +
		    std::to_string(names_to_try) + " names install tried for the new list beside it "
		    "were taken, the last of them " + name, retry_advice);
	if (e != 0)
		return file_problem("write", pack_list_name, e, retry_advice);
	name_ = name;
	return std::nullopt;
}

maybe_problem new_pack_list::put_in_place()
{
	if (stage_ == stage::written_over) {
		(void)old_.close();
		stage_ = stage::in_place;
		return std::nullopt;
	}
	if (auto trouble = name_file())
		return trouble;
	if (auto trouble = still_own())
		return trouble;
	(void)old_.close();
	int e = replacement_.ready(name_, target_);
	if (e == 0)
		e = replacement_.replace();
	if (e != 0)
		return replace_problem(e);
	name_.clear();
	remove_when_ended("");
	discard();
	// The rename is made; a folder that could not be synced still holds it.
	(void)sync_folder_of(target_);
	return std::nullopt;
}

// Others who may write the folder may change a new list that has a name
// while the user types, or put another file in its place: the run puts
// in place only the file it wrote, as long as it made it.
maybe_problem new_pack_list::still_own()
{
	if (name_.empty())
		return std::nullopt;
	bool same = false;
	std::uint64_t size = 0;
	int e = kept_.is_named(name_.c_str(), same);
	if (e == 0)
		e = kept_.size(size);
	if (e != 0)
		return file_problem("write", pack_list_name, e, retry_advice);
	same = same && !is_link(name_);
	if (same && size == new_size_)
		return std::nullopt;
	// Another's file in its place is left where it is.
	if (!same) {
		name_.clear();
		remove_when_ended("");
	}
	return new_list_changed();
}

maybe_problem new_pack_list::write_without_entries(const judged_text &list)
{
	if (stage_ != stage::written_over)
		return std::nullopt;
	if (int e = write_again(list))
		return content_problem(pack_list_name, "still lists this run's entries, and cannot be "
		    "written again without them: " + system_reason(e),
		    std::string("the next run writes it whole from ") + working_list_name);
	return std::nullopt;
}
