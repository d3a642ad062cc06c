#include "working_list.h"

const char entry_template_name[] = "help#1.txt";
const char working_list_name[] = "data#1.txt";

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
		return "start install in the folder that holds help#1.txt and data#1.txt";
	return std::string("make it a file that install can ") + can;
}

// The folder name as it stands in the pack list document.
std::string escape_folder_name(const std::string &folder_name)
{
	std::string escaped;
	escaped.reserve(folder_name.size());
	for (char c : folder_name) {
		switch (c) {
		case '&': escaped += "&amp;"; break;
		case '<': escaped += "&lt;"; break;
		case '>': escaped += "&gt;"; break;
		default: escaped += c; break;
		}
	}
	return escaped;
}

// One entry line, with its line end.
std::string entry_line(char separator, const std::string &escaped_name)
{
	std::string line;
	line.reserve(sizeof entry_indent + sizeof entry_opening +
	    escaped_name.size() + sizeof entry_closing + 3);
	line += entry_indent;
	line += entry_opening;
	line += separator;
	line += escaped_name;
	line += separator;
	line += entry_closing;
	line += '\n';
	return line;
}

} // namespace

maybe_problem lock_working_list(file &list)
{
	if (int e = list.open_to_append(working_list_name))
		return file_problem("open", working_list_name, e,
		    open_advice(e, "read and write"));
	bool taken = false;
	if (int e = list.lock(lock_wait_seconds, taken))
		return file_problem("lock", working_list_name, e, write_advice);
	if (!taken)
		return content_problem(working_list_name,
		    "is in use by another run of install",
		    "let it finish, then run install again");
	return std::nullopt;
}

maybe_problem read_entry_template(std::string &separators)
{
	file entry_template;
	if (int e = entry_template.open_to_read(entry_template_name))
		return file_problem("open", entry_template_name, e,
		    open_advice(e, "read"));
	if (int e = entry_template.read_text(separators))
		return file_problem("read", entry_template_name, e,
		    open_advice(e, "read"));
	return std::nullopt;
}

maybe_problem append_pack_entries(file &list, const std::string &separators,
    const std::string &folder_name, std::uint64_t &size_before)
{
	if (int e = list.size(size_before))
		return file_problem("read", working_list_name, e, write_advice);
	std::string escaped_name = escape_folder_name(folder_name);
	for (char separator : separators)
		if (int e = list.append_text(entry_line(separator, escaped_name)))
			return file_problem("append to", working_list_name, e, write_advice);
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
