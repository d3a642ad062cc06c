#include "pack_list.h"

#include "console.h"
#include "file_names.h"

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

// Tried before the prompt, so that a file that cannot be written, or
// another program that holds it (Windows), is told before the name is
// typed.
maybe_problem try_pack_list()
{
	std::string target = link_target(pack_list_name);
	if (target.empty())
		return unnamed_target();
	if (int e = try_to_write(target))
		return write_problem(e, target);
	if (int e = wait_while_held(target))
		return replace_problem(e);
	return std::nullopt;
}

} // namespace

maybe_problem check_pack_list()
{
	if (long owner = foreign_link_owner(pack_list_name); owner >= 0)
		return foreign_link_problem(pack_list_name, owner);
	const file_kind kind = kind_of(pack_list_name);
	switch (kind) {
	case file_kind::missing:
	case file_kind::regular:
		break;
	case file_kind::folder:
		// Deleting a link deletes no folder; a folder may hold the user's files.
		return content_problem(pack_list_name, "is a folder, not a file",
		    is_link(pack_list_name) ? replace_advice : folder_advice);
	case file_kind::other:
		return content_problem(pack_list_name, "leads to a device or a FIFO, not a file",
		    replace_advice);
	case file_kind::link_loop:
		return content_problem(pack_list_name, "is a loop of links that leads to no file",
		    replace_advice);
	}
	if (is_read_only(pack_list_name))
		return read_only_problem(pack_list_name);
	// A file that cannot be looked at is none of these.
	if (kind == file_kind::missing)
		return try_pack_list();
	if (same_file(pack_list_name, working_list_name))
		return content_problem(pack_list_name,
		    std::string("is the working list ") + working_list_name + " itself", rewrite_advice);
	if (same_file(pack_list_name, entry_template_name))
		return content_problem(pack_list_name,
		    std::string("is the entry template ") + entry_template_name + " itself",
		    rewrite_advice);
	if (same_file(pack_list_name, own_executable()))
		return content_problem(pack_list_name, "is install itself", rewrite_advice);
	return try_pack_list();
}

new_pack_list::~new_pack_list()
{
	discard();
}

void new_pack_list::discard()
{
	replacement_.drop();
	(void)file_.close();
	if (!name_.empty()) {
		remove_file(name_);
		name_.clear();
		remove_when_ended("");
	}
	(void)held_.close();
	(void)lock_.close();
	made_ = taken_ = false;
}

maybe_problem new_pack_list::make_file()
{
	target_ = link_target(pack_list_name);
	if (target_.empty())
		return unnamed_target();
	bool changes = false;
	if (int e = replacing_changes(target_, changes))
		return file_problem("read", pack_list_name, e, retry_advice);
	remove_names_beside(target_);
	in_place_ = changes;
	if (in_place_)
		return std::nullopt;
	std::string name;
	int made = 0;
	// Until the file's name is noted for removal, a stop would leave it.
	interrupts_held until_noted;
	// A file that another user left, and this run may not remove, takes
	// only its name.
	for (int attempt = 0; attempt < names_to_try; attempt++) {
		name = name_beside(target_, attempt);
		made = file_.create_new(name, target_);
		if (!is_existing_file(made))
			break;
	}
	if (int e = made) {
		if (is_access_denied(e))
			return content_problem(pack_list_name, "cannot be written: Windows does not let "
			    "install make files in its folder (access denied)", denied_advice);
		return file_problem("write", pack_list_name, e, retry_advice);
	}
	name_ = name;
	remove_when_ended(name_);
	made_ = true;
	bool kept = false;
	int e = file_.keep_open_in(held_);
	if (e == 0)
		e = file_.take_on(target_, kept);
	if (e != 0) {
		discard();
		return file_problem("write", pack_list_name, e, retry_advice);
	}
	// Only the file itself keeps who owns it and who may read it.
	if (!kept) {
		discard();
		in_place_ = true;
	}
	return std::nullopt;
}

bool new_pack_list::holds_list(working_list &list)
{
	if (!taken_ || link_target(pack_list_name) != target_ || !list.unchanged())
		return false;
	bool changes = false;
	return !made_ || (replacing_changes(target_, changes) == 0 && !changes);
}

maybe_problem new_pack_list::take_list(working_list &list)
{
	if (holds_list(list))
		return std::nullopt;
	discard();
	if (auto trouble = make_file())
		return trouble;
	text_copy copy(file_);
	if (auto trouble = list.check(made_ ? &copy : nullptr)) {
		discard();
		return trouble;
	}
	if (int e = copy.error()) {
		discard();
		return file_problem("write", pack_list_name, e, retry_advice);
	}
	taken_ = true;
	written_ = list.text_size();
	return std::nullopt;
}

maybe_problem new_pack_list::write(working_list &list, const std::string &entries)
{
	// Waited for now, so that the append and the replacement follow each
	// other at once.
	if (int e = wait_while_held(target_))
		return replace_problem(e);
	std::string ending = as_written(list.followed_by(entries) + closing_lines);
	if (in_place_)
		return write_in_place(list, ending);
	if (auto trouble = still_own())
		return trouble;
	int e = end_with(file_, list.text_size(), ending);
	written_ = list.text_size() + ending.size();
	int closed = file_.close();
	if (e == 0)
		e = closed;
	if (e != 0) {
		discard();
		return file_problem("write", pack_list_name, e, retry_advice);
	}
	if (int e = replacement_.ready(name_, target_)) {
		discard();
		return replace_problem(e);
	}
	// Checked again whole, so that the replacement stays one call to the
	// system after the append.
	return still_own();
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

// The working list as judged, then ending, from the file's start on.
int new_pack_list::write_whole(file &pack_list, working_list &list, const std::string &ending)
{
	text_copy copy(pack_list);
	int e = list.copy_into(copy);
	return e != 0 ? e : end_with(pack_list, list.text_size(), ending);
}

// Under a lock of the pack list's own, since tool folders of their own
// may share it, held until the run is done with it: the pack list may
// have to be written again without this run's entries. Room for the new
// list is made first, so that a full disk or a file-size limit is told
// before a byte of the old list is written over.
maybe_problem new_pack_list::write_in_place(working_list &list, const std::string &ending)
{
	if (int e = lock_.open_to_overwrite(target_))
		return write_problem(e, target_);
	bool taken = false;
	if (int e = lock_.lock(pack_list_lock_seconds, taken))
		return file_problem("lock", pack_list_name, e, retry_advice);
	if (!taken)
		return content_problem(pack_list_name, "is in use by a run of install in another folder",
		    "let it finish, then run install again");
	file pack_list;
	if (int e = pack_list.open_to_overwrite(target_))
		return write_problem(e, target_);
	if (int e = pack_list.reserve(list.text_size() + ending.size()))
		return file_problem("write", pack_list_name, e, retry_advice);
	int e = write_whole(pack_list, list, ending);
	int closed = pack_list.close();
	if (e == 0)
		e = closed;
	if (e == 0)
		return std::nullopt;
	int again = write_again(list);
	return file_problem("write", pack_list_name, e, again == 0 ? written_again_advice :
	    std::string("it may be cut short, and the next run writes it whole from ") +
	    working_list_name);
}

int new_pack_list::write_again(working_list &list)
{
	file pack_list;
	int e = pack_list.open_to_overwrite(target_);
	if (e == 0)
		e = write_whole(pack_list, list, as_written(list.followed_by("") + closing_lines));
	int closed = pack_list.close();
	return e != 0 ? e : closed;
}

maybe_problem new_pack_list::put_in_place()
{
	if (in_place_) {
		(void)lock_.close();
		return std::nullopt;
	}
	if (int e = replacement_.replace())
		return replace_problem(e);
	name_.clear();
	remove_when_ended("");
	discard();
	return std::nullopt;
}

// Others who may write the folder may change the new list while the
// user types, or put another file in its place: the run puts in place
// only the file it wrote, as long as it made it.
maybe_problem new_pack_list::still_own()
{
	bool same = false;
	std::uint64_t size = 0;
	int e = held_.is_named(name_.c_str(), same);
	if (e == 0)
		e = held_.size(size);
	if (e != 0) {
		discard();
		return file_problem("write", pack_list_name, e, retry_advice);
	}
	same = same && !is_link(name_);
	if (same && size == written_)
		return std::nullopt;
	// Another's file in its place is left where it is.
	if (!same) {
		name_.clear();
		remove_when_ended("");
	}
	discard();
	return content_problem(pack_list_name, "cannot be written: another program changed the new "
	    "list install made beside it while install waited", "run install again once nothing "
	    "else writes that folder");
}

maybe_problem new_pack_list::take_back(working_list &list)
{
	if (!in_place_)
		return std::nullopt;
	if (int e = write_again(list))
		return content_problem(pack_list_name, "still lists this run's entries, and cannot be "
		    "written again without them: " + system_reason(e),
		    std::string("the next run writes it whole from ") + working_list_name);
	return std::nullopt;
}
