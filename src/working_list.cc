#include "working_list.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

const char entry_template_name[] = "help#1.txt";
const char working_list_name[] = "data#1.txt";

namespace {

const char entry_indent[] = "                ";
const char entry_opening[] = "<Item>dlcpacks:";
const char entry_closing[] = "</Item>";

// Opens and reads one byte, so that a working list the tool cannot read
// (or a folder of that name) is found before anything is written.
std::optional<file_failure> check_readable(const char *name)
{
	std::FILE *f = std::fopen(name, "r");
	if (f == nullptr)
		return errno_failure(name, "open");
	errno = 0;
	std::optional<file_failure> failure;
	if (std::getc(f) == EOF && std::ferror(f))
		failure = errno_failure(name, "read");
	std::fclose(f);
	return failure;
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

working_list_mark mark_working_list()
{
	working_list_mark mark;
	std::error_code ec;
	if (std::filesystem::is_regular_file(working_list_name, ec)) {
		mark.size = std::filesystem::file_size(working_list_name, ec);
		mark.known = !ec;
	}
	return mark;
}

std::optional<file_failure> write_entries(std::FILE *entry_template,
    std::FILE *list, const std::string &escaped_name)
{
	int c;
	while ((c = std::getc(entry_template)) != EOF) {
		std::string line = entry_line(static_cast<char>(c), escaped_name);
		errno = 0;
		if (std::fwrite(line.data(), 1, line.size(), list) != line.size() ||
		    std::fflush(list) != 0)
			return errno_failure(working_list_name, "append to");
	}
	if (std::ferror(entry_template))
		return errno_failure(entry_template_name, "read");
	return std::nullopt;
}

} // namespace

std::optional<file_failure> append_pack_entries(const std::string &folder_name,
    working_list_mark &before)
{
	// A template that cannot be read fails at its first character,
	// before any entry is written.
	std::FILE *entry_template = std::fopen(entry_template_name, "r");
	if (entry_template == nullptr)
		return errno_failure(entry_template_name, "open");
	if (auto failure = check_readable(working_list_name)) {
		std::fclose(entry_template);
		return failure;
	}
	before = mark_working_list();
	std::FILE *list = std::fopen(working_list_name, "a");
	if (list == nullptr) {
		auto failure = errno_failure(working_list_name, "append to");
		std::fclose(entry_template);
		return failure;
	}

	auto failure = write_entries(entry_template, list,
	    escape_folder_name(folder_name));
	std::fclose(entry_template);
	errno = 0;
	if (std::fclose(list) != 0 && !failure)
		failure = errno_failure(working_list_name, "append to");
	return failure;
}

std::optional<file_failure> restore_working_list(const working_list_mark &before)
{
	if (!before.known)
		return std::nullopt;
	std::error_code ec;
	std::uintmax_t now = std::filesystem::file_size(working_list_name, ec);
	if (!ec && now == before.size)
		return std::nullopt;
	std::filesystem::resize_file(working_list_name, before.size, ec);
	if (ec)
		return file_failure{working_list_name, "restore", ec};
	return std::nullopt;
}
