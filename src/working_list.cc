#include "working_list.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <vector>

#include "entry_rules.h"
#include "file_names.h"
#include "list_checker.h"
#include "parallel.h"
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

// Whether a folder of the path is named like a zip file: Windows runs a
// program opened inside a zip from a temporary folder of that name,
// without the files beside it.
bool inside_a_zip(const std::string &folder)
{
	for (std::size_t end = folder.size(); end > 0;) {
		std::size_t start = folder.find_last_of("\\/", end - 1);
		start = start == std::string::npos ? 0 : start + 1;
		if (end - start > 4 && equal_ignoring_case(std::string_view(folder).substr(end - 4, 4), ".zip"))
			return true;
		end = start > 0 ? start - 1 : 0;
	}
	return false;
}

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
		return "start install in " + folder + ", where it is with its files: double-click it "
		    "there, or set its shortcut's Start in to that folder";
	return std::string("start install in the folder that holds ") + entry_template_name +
	    " and " + working_list_name;
}

std::string open_advice(int error, const char *can)
{
	if (is_missing_file(error))
		return where_to_start();
	if (is_read_only_drive(error))
		return drive_advice;
	return std::string("make it a file that install can ") + can;
}

std::string kind_name(file_kind kind)
{
	return kind == file_kind::folder ? "a folder" : "a device or a FIFO";
}

// A data file must be one, never a device or a FIFO that a read would
// wait on or never end.
maybe_problem open_data_file(file &f, const char *name, bool to_write)
{
	if (to_write && is_read_only(name))
		return read_only_problem(name);
	int e = to_write ? f.open_to_append(name) : f.open_to_read(name);
	if (is_held_by_another_program(e))
		return held_problem(name);
	if (is_access_denied(e) && kind_of(name) == file_kind::regular)
		return denied_problem(name);
	if (is_missing_file(e) && is_link(name))
		return content_problem(name, "is a link to a file that is not there",
		    std::string("put the file ") + name + " in its place");
	if (is_out_of_handles(e))
		return file_problem("open", name, e, "close some programs, then run install again");
	if (e != 0)
		return file_problem("open", name, e,
		    open_advice(e, to_write ? "read and write" : "read"));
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

// A list this long is read in parts of half a megabyte or more, at most
// most_parts of them, by two threads at once, or three where there is a
// third core, each taking the next part as it is done with one: where
// the list is to be copied natively, the run's own thread copies it
// first. Parts let the threads share the work evenly.
const std::uint64_t parts_from = 4 << 20;
const std::uint64_t part_bytes = 512 << 10;
const std::uint64_t most_parts = 64;
const std::size_t left_to_reader = 3;

// The start of the first line after offset, or 0 if there is none near.
std::uint64_t line_start_near(file &list, std::uint64_t offset)
{
	char near[4096];
	std::size_t got;
	if (list.read_at(offset, near, sizeof near, got) != 0)
		return 0;
	const void *lf = std::memchr(near, '\n', got);
	return lf == nullptr ? 0 : offset + static_cast<std::uint64_t>(
	    static_cast<const char *>(lf) - near) + 1;
}

// Feeds the list from offset to before end, or to its end, to checker,
// a block at a time; read tells how much.
int feed(file &list, list_checker &checker, std::uint64_t offset, char *block,
    std::uint64_t &read, std::uint64_t end = UINT64_MAX)
{
	read = 0;
	while (offset < end) {
		std::size_t want = static_cast<std::size_t>(
		    std::min<std::uint64_t>(read_block_bytes, end - offset));
		std::size_t got;
		if (int e = list.read_at(offset, block, want, got))
			return e;
		if (got == 0)
			break;
		checker.feed(block, got);
		offset += got;
		read += got;
	}
	return 0;
}

// A part of the list, from a line start to the next part's start or,
// for the last, to the list's end; and what its reader made of it.
struct list_part {
	std::uint64_t start, end;
	list_checker checker;
	std::uint64_t read = 0;
	int error = 0;
};

std::vector<list_part> parts_of(file &list, std::uint64_t size)
{
	std::vector<list_part> parts;
	parts.push_back({0, UINT64_MAX, list_checker()});
	if (size < parts_from)
		return parts;
	const std::uint64_t step = std::max(part_bytes, size / most_parts);
	for (std::uint64_t at = step; at < size - step / 2; at += step) {
		std::uint64_t start = line_start_near(list, at);
		if (start <= parts.back().start || start >= size)
			continue;
		parts.back().end = start;
		parts.push_back({start, UINT64_MAX, list_checker::continuation()});
	}
	return parts;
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

void working_list::get_copy_ready()
{
	file_.get_ready_to_copy();
}

maybe_problem working_list::check(file *copy, bool *copied, int *copy_error)
{
	if (copied != nullptr)
		*copied = false;
	file_stamp now;
	if (int e = file_.stamp(now))
		return file_problem("read", working_list_name, e, retry_advice);
	if (judged_ && now == stamp_)
		return std::nullopt;
	judged_ = false;
	int copy_e = 0;
	if (auto trouble = judge(now, copy, copy_e))
		return trouble;
	if (copy_error != nullptr)
		*copy_error = copy_e;
	// The copy holds what was judged only where nothing wrote the list
	// while it was read.
	file_stamp after;
	if (copy != nullptr && copied != nullptr && copy_e == 0 && file_.stamp(after) == 0)
		*copied = after == now;
	return std::nullopt;
}

// The list is copied while it is read: a long one natively by the
// kernel, beside the reading of its parts; in text, where the copy adds
// CRs and so follows the list in order, and a list of one part, as
// copy_looking copies it.
maybe_problem working_list::judge(const file_stamp &now, file *copy, int &copy_error)
{
	// Touched only as far as a list fills them, and no memory to ask for.
	alignas(4096) static char block[read_block_bytes], second_block[read_block_bytes],
	    third_block[read_block_bytes];
	std::vector<list_part> parts =
	    parts_of(file_, copy != nullptr && windows_text_mode ? 0 : now.size);
	std::atomic<std::size_t> next{0};
	auto read_part = [&](std::size_t k, char *buffer) {
		list_part &p = parts[k];
		p.error = feed(file_, p.checker, p.start, buffer, p.read, p.end);
	};
	auto read_parts = [&](char *buffer) {
		for (std::size_t k; (k = next++) < parts.size();)
			read_part(k, buffer);
	};
	// The thread that copied comes late to the reading, and reads slower
	// for a while: it leaves the last parts to the others.
	auto read_parts_but_last = [&](char *buffer) {
		std::size_t k = next.load();
		while (k + left_to_reader < parts.size())
			if (next.compare_exchange_weak(k, k + 1))
				read_part(k++, buffer);
	};
	if (copy != nullptr && parts.size() == 1) {
		list_part &p = parts[0];
		file_.copy_looking(*copy, now.size,
		    [&](const char *bytes, std::size_t n) { p.checker.feed(bytes, n); }, p.read,
		    p.error, copy_error);
	} else if (parts.size() > 1) {
		auto read_into = [&](char *buffer) {
			ready_to_write(buffer, read_block_bytes);
			read_parts(buffer);
		};
		// Where there is a third core, the check there too: beside the
		// copy, it takes longer than the copy on one core. The second
		// thread starts the third, so that the copy begins at once here.
		auto read_beside = [&] {
			if (cores_at_hand() > 2)
				run_beside([&] { read_into(third_block); }, [&] { read_into(second_block); });
			else
				read_into(second_block);
		};
		run_beside(read_beside, [&] {
			if (copy == nullptr) {
				read_into(block);
				return;
			}
			copy_error = file_.copy_to(*copy, now.size, 0);
			read_parts_but_last(block);
		});
	} else {
		ready_to_write(block, std::min<std::uint64_t>(now.size, sizeof block));
		read_parts(block);
	}
	// Each part's reader began where the one before it ended, unless it
	// met what only the parts before it can tell: such a part is read again.
	list_checker &checker = parts[0].checker;
	std::uint64_t read = parts[0].read;
	int e = parts[0].error;
	for (std::size_t k = 1; k < parts.size() && e == 0; k++) {
		list_part &p = parts[k];
		e = p.error;
		if (e == 0 && checker.take_over(std::move(p.checker))) {
			read += p.read;
		} else if (e == 0) {
			e = feed(file_, checker, p.start, block, p.read, p.end);
			read += p.read;
		}
	}
	if (e != 0)
		return file_problem("read", working_list_name, e, retry_advice);
	if (auto verdict = checker.finish())
		return content_problem(working_list_name, fault_text(*verdict), verdict->advice);
	// What was judged must be all the list held when it was stamped, or
	// the pack list would get bytes that nobody judged.
	if (read != now.size)
		return content_problem(working_list_name, "changed while install read it",
		    "run install again once nothing else writes it");
	judged_ = true;
	stamp_ = now;
	bare_line_feeds_ = checker.bare_line_feeds();
	ends_in_line_end_ = checker.ends_in_line_end();
	game_packs_ = checker.holds_other_items();
	return std::nullopt;
}

int working_list::copy_into(file &to)
{
	return file_.copy_to(to, stamp_.size, bare_line_feeds_);
}

std::uint64_t working_list::text_size() const
{
	return text_size_on_disk(stamp_.size, bare_line_feeds_);
}

std::string working_list::followed_by(const std::string &entries) const
{
	// An editor may save the last line without its line end: the first
	// entry would go on that line, and taking the entry out by its line
	// would take out what stood there too.
	return ends_in_line_end_ ? entries : "\n" + entries;
}

maybe_problem working_list::append(const std::string &entries, const char *advice)
{
	if (int e = file_.append(as_written(followed_by(entries))))
		return file_problem("append to", working_list_name, e, advice);
	return std::nullopt;
}

maybe_problem working_list::cut_back()
{
	std::uint64_t now = stamp_.size;
	if (file_.size(now) == 0 && now == stamp_.size)
		return std::nullopt;
	if (int e = file_.cut_to(stamp_.size))
		return file_problem("take this run's entries out of", working_list_name,
		    e, "delete its last lines by hand before the next run");
	return std::nullopt;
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
		if (int e = entry_template.read_at(have, bytes + have, sizeof bytes - have, got))
			return file_problem("read", entry_template_name, e,
			    open_advice(e, "read"));
		have += got;
	} while (got > 0 && have < sizeof bytes);
	if (auto verdict = check_entry_template(std::string_view(bytes, have), separators))
		return content_problem(entry_template_name, fault_text(*verdict), verdict->advice);
	return std::nullopt;
}

std::string pack_entries(const std::string &separators, const std::string &folder_name)
{
	std::string escaped = escape_folder_name(folder_name);
	std::string entries;
	for (char separator : separators)
		entries += entry_line(separator, escaped);
	return entries;
}
