#include "working_list.h"

#include <algorithm>
#include <cstring>

#include "checks.h"
#include "file_names.h"
#include "parallel.h"

namespace {

const char entry_indent[] = "                ";
const char entry_opening[] = "<Item>dlcpacks:";
const char entry_closing[] = "</Item>";

// Long enough for any run's registration, short enough to be told soon
// when a run has stopped at its closing pause.
const int lock_wait_seconds = 8;

std::string open_advice(int error, const char *can)
{
	if (is_missing_file(error))
		return std::string("start install in the folder that holds ") + entry_template_name +
		    " and " + working_list_name;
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
	line.reserve(sizeof entry_indent + sizeof entry_opening + folder_name.size() +
	    sizeof entry_closing + 3);
	line += entry_indent;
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

// A list this long is read in two halves at once, the second from a
// line start near its middle.
const std::uint64_t halves_from = 4 << 20;

// The start of the first line after offset, or 0 if there is none near.
std::uint64_t line_start_near(file &list, std::uint64_t offset)
{
	char near[64 * 1024];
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

} // namespace

maybe_problem lock_working_list(file &list)
{
	if (auto trouble = open_data_file(list, working_list_name, true))
		return trouble;
	bool taken = false;
	if (int e = list.lock(lock_wait_seconds, taken))
		return file_problem("lock", working_list_name, e, retry_advice);
	if (!taken)
		return content_problem(working_list_name,
		    "is in use by another run of install",
		    "let it finish, then run install again");
	return std::nullopt;
}

maybe_problem check_working_list(file &list, list_seen &seen)
{
	file_stamp now;
	if (int e = list.stamp(now))
		return file_problem("read", working_list_name, e, retry_advice);
	if (seen.checked && now == seen.stamp)
		return std::nullopt;
	// Touched only as far as a list fills them, and no memory to ask for.
	static char block[read_block_bytes], second_block[read_block_bytes];
	list_checker checker;
	std::uint64_t read = 0;
	int e = 0;
	std::uint64_t split = now.size >= halves_from ? line_start_near(list, now.size / 2) : 0;
	if (split != 0) {
		list_checker rest = list_checker::continuation();
		std::uint64_t rest_read = 0;
		int rest_e = 0;
		run_beside([&] { rest_e = feed(list, rest, split, second_block, rest_read); },
		    [&] { e = feed(list, checker, 0, block, read, split); });
		e = e != 0 ? e : rest_e;
		if (e == 0 && !checker.take_over(std::move(rest)))
			e = feed(list, checker, split, block, rest_read);
		read += rest_read;
	} else {
		e = feed(list, checker, 0, block, read);
	}
	if (e != 0)
		return file_problem("read", working_list_name, e, retry_advice);
	if (auto verdict = checker.finish())
		return content_problem(working_list_name, verdict->what, verdict->advice);
	seen = {true, now, checker.bare_line_feeds()};
	// What was read must be all the list held when it was stamped.
	if (read != now.size)
		seen.checked = false;
	return std::nullopt;
}

maybe_problem working_list_size(file &list, std::uint64_t &bytes)
{
	if (int e = list.size(bytes))
		return file_problem("read", working_list_name, e, retry_advice);
	return std::nullopt;
}

maybe_problem read_entry_template(std::string &separators)
{
	file entry_template;
	if (auto trouble = open_data_file(entry_template, entry_template_name, false))
		return trouble;
	// Enough for a byte order mark and one byte more than the template
	// may hold, which tells that it holds too much.
	char bytes[entry_template_limit + 4];
	std::size_t have = 0, got;
	do {
		if (int e = entry_template.read_at(have, bytes + have, sizeof bytes - have, got))
			return file_problem("read", entry_template_name, e,
			    open_advice(e, "read"));
		have += got;
	} while (got > 0 && have < sizeof bytes);
	if (auto verdict = check_entry_template(std::string_view(bytes, have), separators))
		return content_problem(entry_template_name, verdict->what, verdict->advice);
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

maybe_problem append_pack_entries(file &list, const std::string &entries)
{
	if (int e = list.append(as_written(entries)))
		return file_problem("append to", working_list_name, e, retry_advice);
	return std::nullopt;
}

maybe_problem cut_back_working_list(file &list, std::uint64_t size_before)
{
	std::uint64_t now = size_before;
	if (list.size(now) == 0 && now == size_before)
		return std::nullopt;
	if (int e = list.cut_to(size_before))
		return file_problem("take this run's entries out of", working_list_name,
		    e, "delete its last lines by hand before the next run");
	return std::nullopt;
}
