// data#1.txt and help#1.txt: opened, locked, judged and appended to.

#include "working_list.h"

#include <algorithm>
#include <cstring>

#include "entry_rules.h"
#include "file_names.h"
#include "list_checker.h"
#include "xml_text.h"

namespace {

const char entry_opening[] = "<Item>dlcpacks:";
const char entry_closing[] = "</Item>";

// Long enough for any run's registration (no run holds the lock while it
// waits for its user), short enough to be told soon of one that hangs.
const int lock_wait_seconds = 8;
// How often the run opens the list again that another program replaced
// while the run waited for its lock.
const int most_openings = 8;

// Where to start install, for a run that found no data file: where the
// executable is with its files, if it was started elsewhere.
std::string where_to_start()
{
	std::string folder = executable_folder();
	if (!folder.empty() && inside_a_zip(folder))
		return "extract the whole zip file first, then start install in the folder extracted from it";
	if (!folder.empty() && !same_file(folder, ".") &&
	    kind_of(in_folder(folder, entry_template_name)) == file_kind::regular &&
	    kind_of(in_folder(folder, working_list_name)) == file_kind::regular)
		return "start install in " + folder + ", where it is with its files: " +
		    how_to_start_there;
	return std::string("start install in the folder that holds ") + entry_template_name +
	    " and " + working_list_name;
}

std::string open_advice(int error, const char *name, const char *can)
{
	// The player is in the right folder, where only the template is gone.
	if (is_missing_file(error) && name == std::string(entry_template_name) &&
	    kind_of(working_list_name) == file_kind::regular)
		return std::string("put ") + entry_template_name + " back beside " + working_list_name +
		    ", holding the one character /";
	if (is_missing_file(error))
		return where_to_start();
	if (is_read_only_drive(error))
		return drive_advice;
	return std::string("make it a file that install can ") + can;
}

std::string kind_name(file_kind kind)
{
	return kind == file_kind::folder ? "a folder" : kind == file_kind::socket ? "a socket" :
	    "a device or a FIFO";
}

// A data file must be one, never a device or a FIFO that a read would
// wait on or never end.
maybe_problem open_data_file(file &f, const char *name, bool to_write)
{
	if (long owner = foreign_link_owner(name); owner >= 0)
		return foreign_link_problem(name, owner);
	if (is_unreadable(name))
		return content_problem(name, "cannot be read: its permissions do not let install read it",
		    std::string("give the user who runs install permission to read") +
		    (to_write ? " and write" : "") + " it, then run install again");
	if (to_write && is_read_only(name))
		return read_only_problem(name);
	int e = to_write ? f.open_to_append(name) : f.open_to_read(name);
	// One may have been put in its place as it was opened.
	if (long owner = e != 0 ? foreign_link_owner(name) : -1; owner >= 0)
		return foreign_link_problem(name, owner);
	if (is_held_by_another_program(e))
		return held_problem(name);
	if (is_access_denied(e) && kind_of(name) == file_kind::regular)
		return denied_problem(name);
	if (is_missing_file(e) && is_link(name))
		return content_problem(name, "is a link to a file that is not there",
		    std::string("put the file ") + name + " in its place");
	// A socket opens as no file at all.
	if (e != 0 && kind_of(name) == file_kind::socket)
		return content_problem(name, "is a socket, not a file",
		    std::string("put the file ") + name + " in its place");
	if (is_out_of_handles(e))
		return file_problem("open", name, e, "close some programs, then run install again");
	if (e != 0)
		return file_problem("open", name, e,
		    open_advice(e, name, to_write ? "read and write" : "read"));
	file_kind kind;
	if (int e = f.kind(kind))
		return file_problem("read", name, e, retry_advice);
	if (kind != file_kind::regular)
		return content_problem(name, "is " + kind_name(kind) + ", not a file",
		    std::string("put the file ") + name + " in its place");
	return std::nullopt;
}

std::string entry_line(char separator, const std::string &folder_name)
{
	std::string line;
	line.reserve(entry_indent + sizeof entry_opening + folder_name.size() +
	    sizeof entry_closing + 3);
	line.append(entry_indent, ' ');
	line += entry_opening;
	line += separator;
	line += folder_name;
	line += separator;
	line += entry_closing;
	line += '\n';
	return line;
}

// The folder name as it stands in the document: "&" is the one character
// that the name checks let through and XML text cannot hold as it is.
std::string escape_folder_name(const std::string &folder_name)
{
	std::string escaped;
	escaped.reserve(folder_name.size());
	for (char c : folder_name) {
		if (c == '&')
			escaped += "&amp;";
		else
			escaped += c;
	}
	return escaped;
}

// A fault in a data file is the player's to mend; the run is over.
problem in_data_file(problem fault, const char *file)
{
	fault.file = file;
	fault.advice += ", then start install again";
	return fault;
}

} // namespace

// An editor that saves by putting a new file in the list's place may do
// so while the run waits for the lock: the lock on the old file would
// keep nobody out, and what the run appends there would be in no list.
maybe_problem working_list::open_and_lock()
{
	for (int opened = 1;; opened++) {
		if (auto trouble = open_data_file(file_, working_list_name, true))
			return trouble;
		bool taken = false;
		if (int e = file_.lock(lock_wait_seconds, taken))
			return file_problem("lock", working_list_name, e, retry_advice);
		if (!taken)
			return content_problem(working_list_name,
			    "is in use by another run of install",
			    "let it finish, then run install again");
		bool same = false;
		if (int e = file_.is_named(working_list_name, same))
			return file_problem("read", working_list_name, e, retry_advice);
		if (same)
			return std::nullopt;
		(void)file_.close();
		if (opened == most_openings)
			return content_problem(working_list_name,
			    "was put in place again and again while install waited for it",
			    "run install again once nothing else writes it");
	}
}

// Each block is judged before it is written, so that the copy never
// holds what follows the list's first fault; what was judged must be all
// that the list held when it was stamped, and still holds, or the pack
// list would get bytes that nobody judged.
maybe_problem working_list::check(text_copy *copy)
{
	text_ = judged_text();
	file_stamp before, after;
	if (int e = file_.stamp(before))
		return file_problem("read", working_list_name, e, retry_advice);
	list_checker checker;
	std::uint64_t read;
	int e = read_in_order(file_, UINT64_MAX, read, [&](const char *bytes, std::size_t n) {
		checker.feed(bytes, n);
		if (checker.failed())
			return false;
		if (copy != nullptr)
			copy->write(bytes, n);
		return true;
	});
	if (e == 0)
		e = file_.stamp(after);
	if (e != 0)
		return file_problem("read", working_list_name, e, retry_advice);
	// What the bytes of a list that changed meanwhile hold tells nothing.
	if (!(after == before))
		return content_problem(working_list_name, "changed while install read it",
		    "run install again once nothing else writes it");
	if (auto verdict = checker.finish())
		return in_data_file(*verdict, working_list_name);
	// As shipped, or holding only entries of the tool's own, the list
	// would make a pack list that takes all of the game's packs out of
	// the game.
	if (!checker.holds_game_packs())
		return content_problem(working_list_name, "lists none of the game's own packs yet, so a "
		    "pack list made from it would take them all out of the game", std::string("put the "
		    "game's own ") + pack_list_name + " in it without its two closing lines, as "
		    "README.txt says, then start install again");
	stamp_ = before;
	text_ = judged_text{&file_, before.size,
	    text_size_on_disk(before.size, checker.bare_line_feeds()), checker.ends_in_line_end()};
	return std::nullopt;
}

bool working_list::unchanged()
{
	file_stamp now;
	return text_.from != nullptr && file_.stamp(now) == 0 && now == stamp_;
}

// No entries, no line end either: Enter alone changes nothing here.
maybe_problem working_list::append(const std::string &entries, const char *advice)
{
	if (entries.empty())
		return std::nullopt;
	int e = file_.append(as_written(text_.followed_by(entries)));
	if (e == 0)
		e = file_.sync();
	if (e != 0)
		return file_problem("append to", working_list_name, e, advice);
	return std::nullopt;
}

// An append that wrote nothing leaves nothing to cut: on a full disk a
// cut to the size a file has already fails too, under Wine.
maybe_problem working_list::cut_back()
{
	std::uint64_t now = text_.size;
	if (file_.size(now) == 0 && now == text_.size)
		return std::nullopt;
	if (int e = file_.cut_to(text_.size))
		return file_problem("take this run's entries out of", working_list_name,
		    e, "delete its last lines by hand before the next run");
	return std::nullopt;
}

// Only an Item in an element's text lists a pack, not one in a comment,
// say, where a player put an entry to take it out.
int working_list::read_items(const std::function<bool(std::string_view, std::uint64_t)> &each)
{
	list_checker reader;
	bool more = true;
	reader.watch_items([&](std::string_view text, std::uint64_t line) {
		more = more && each(text, line);
	});
	std::uint64_t read;
	return read_in_order(file_, text_.size, read, [&](const char *bytes, std::size_t n) {
		reader.feed(bytes, n);
		return more && !reader.failed();
	});
}

maybe_problem working_list::close()
{
	if (int e = file_.close())
		return file_problem("close", working_list_name, e,
		    "see whether its last lines are this run's entries");
	return std::nullopt;
}

maybe_problem read_entry_template(std::string &separators)
{
	file entry_template;
	if (auto trouble = open_data_file(entry_template, entry_template_name, false))
		return trouble;
	char bytes[entry_template_read_limit];
	std::size_t have = 0, got;
	do {
		if (int e = entry_template.read_next(bytes + have, sizeof bytes - have, got))
			return file_problem("read", entry_template_name, e,
			    open_advice(e, entry_template_name, "read"));
		have += got;
	} while (got > 0 && have < sizeof bytes);
	if (auto verdict = check_entry_template(std::string_view(bytes, have), separators))
		return in_data_file(*verdict, entry_template_name);
	return std::nullopt;
}

std::vector<std::string> entry_texts(const std::string &entries)
{
	std::vector<std::string> texts;
	const std::string opening = "<Item>";
	for (std::size_t at = entries.find(opening); at != std::string::npos;
	    at = entries.find(opening, at)) {
		at += opening.size();
		texts.push_back(entries.substr(at, entries.find(entry_closing, at) - at));
	}
	return texts;
}

std::string pack_entries(const std::string &separators, const std::string &folder_name)
{
	std::string escaped = escape_folder_name(folder_name);
	std::string entries;
	for (char separator : separators)
		entries += entry_line(separator, escaped);
	return entries;
}
