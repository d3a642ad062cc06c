#include "checks.h"

#include <cstdio>
#include <cstring>
#include <string_view>

#include "pack_list.h"
#include "utf8.h"
#include "working_list.h"

namespace {

const char list_advice[] =
    "put your game's dlclist.xml in it without its two closing lines";
const char template_advice[] = "put the one character / in it";
const char name_advice_start[] = "type the folder's own name, for example ";
// What no Windows folder name can hold, beyond control characters.
const char not_in_folder_names[] = "\\:*?\"<>|";

// How much of the working list's head may come before its Paths element.
const std::size_t head_limit = 1 << 20;

bool is_space(char c)
{
	return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::string hex_byte(unsigned char c)
{
	char text[8];
	std::snprintf(text, sizeof text, "0x%02X", c);
	return text;
}

enum class head_shape { opens_paths, wrong, blank, cut_short };

// Reads the document's head: a byte order mark, an XML declaration,
// comments and white space, then SMandatoryPacksData and Paths opened,
// with or without attributes.
head_shape scan_head(std::string_view text)
{
	std::size_t i = 0;
	if (text.substr(0, 3) == "\xEF\xBB\xBF")
		i = 3;
	bool seen_root = false;
	bool seen_anything = false;
	for (;;) {
		while (i < text.size() && is_space(text[i]))
			i++;
		if (i == text.size())
			return seen_anything ? head_shape::cut_short : head_shape::blank;
		seen_anything = true;
		std::string_view rest = text.substr(i);
		if (rest[0] != '<')
			return head_shape::wrong;
		const char *end_of = nullptr;
		if (rest.substr(0, 2) == "<?" && !seen_root)
			end_of = "?>";
		else if (rest.substr(0, 4) == "<!--")
			end_of = "-->";
		if (end_of != nullptr) {
			std::size_t end = rest.find(end_of, 2);
			if (end == std::string_view::npos)
				return head_shape::cut_short;
			i += end + std::strlen(end_of);
			continue;
		}

		std::string_view name = seen_root ? "Paths" : "SMandatoryPacksData";
		if (rest.size() < name.size() + 2)
			return head_shape::cut_short;
		char after = rest[name.size() + 1];
		if (rest.substr(1, name.size()) != name ||
		    !(is_space(after) || after == '>' || after == '/'))
			return head_shape::wrong;
		// The start tag ends at the first ">" outside an attribute value.
		std::size_t k = name.size() + 1;
		char quote = 0;
		for (; k < rest.size(); k++) {
			if (quote != 0 && rest[k] == quote)
				quote = 0;
			else if (quote == 0 && (rest[k] == '"' || rest[k] == '\''))
				quote = rest[k];
			else if (quote == 0 && rest[k] == '>')
				break;
		}
		if (k == rest.size())
			return head_shape::cut_short;
		if (rest[k - 1] == '/')
			return head_shape::wrong;
		if (seen_root)
			return head_shape::opens_paths;
		seen_root = true;
		i += k + 1;
	}
}

maybe_problem check_head(file &list, std::uint64_t size)
{
	std::string head;
	std::size_t want = 64 * 1024;
	for (;;) {
		head.resize(want);
		std::size_t have = 0, got;
		do {
			if (int e = list.read_at(have, head.data() + have, want - have, got))
				return file_problem("read", working_list_name, e, write_advice);
			have += got;
		} while (got > 0 && have < want);
		head.resize(have);
		head_shape shape = scan_head(head);
		bool whole = have >= size;
		if (shape == head_shape::opens_paths)
			return std::nullopt;
		if (shape == head_shape::blank && whole)
			return content_problem(working_list_name, "is empty", list_advice);
		if (shape == head_shape::wrong || whole || want >= head_limit)
			return content_problem(working_list_name,
			    "does not begin with <SMandatoryPacksData> and <Paths>",
			    list_advice);
		want *= 4;
	}
}

// A pasted pack list often keeps its closing lines; the tool adds its own.
maybe_problem check_tail(file &list, std::uint64_t size)
{
	char tail[4096];
	std::uint64_t from = size > sizeof tail ? size - sizeof tail : 0;
	std::size_t got;
	if (int e = list.read_at(from, tail, sizeof tail, got))
		return file_problem("read", working_list_name, e, write_advice);
	std::string_view text(tail, got);
	std::size_t end = text.size();
	while (end > 0 && is_space(text[end - 1]))
		end--;
	text = text.substr(0, end);
	std::size_t open = text.rfind('<');
	if (text.empty() || text.back() != '>' || open == std::string_view::npos)
		return std::nullopt;
	std::string_view tag = text.substr(open);
	for (const char *name : {"Paths", "SMandatoryPacksData"}) {
		std::string closing = std::string("</") + name;
		if (tag.substr(0, closing.size()) != closing)
			continue;
		std::string_view rest = tag.substr(closing.size(), tag.size() - closing.size() - 1);
		bool only_space = true;
		for (char c : rest)
			only_space = only_space && is_space(c);
		if (only_space)
			return content_problem(working_list_name,
			    "already ends with </" + std::string(name) + ">",
			    "delete its closing lines </Paths> and </SMandatoryPacksData>, "
			    "install adds them itself");
	}
	return std::nullopt;
}

// Windows' text mode ends a file at its first Ctrl-Z, and every entry
// after it would be missing from the pack list.
maybe_problem check_ctrl_z(file &list)
{
	static char buffer[64 * 1024];
	std::uint64_t offset = 0;
	for (;;) {
		std::size_t got;
		if (int e = list.read_at(offset, buffer, sizeof buffer, got))
			return file_problem("read", working_list_name, e, write_advice);
		if (got == 0)
			return std::nullopt;
		if (const void *at = std::memchr(buffer, 0x1A, got)) {
			offset += static_cast<const char *>(at) - buffer;
			return content_problem(working_list_name,
			    "holds a Ctrl-Z (byte 0x1A) at byte offset " +
			    std::to_string(offset) + ", where Windows ends the file",
			    "delete that character");
		}
		offset += got;
	}
}

maybe_problem check_working_list(file &list)
{
	std::uint64_t size;
	if (int e = list.size(size))
		return file_problem("read", working_list_name, e, write_advice);
	if (auto trouble = check_head(list, size))
		return trouble;
	if (auto trouble = check_tail(list, size))
		return trouble;
	if (windows_text_mode)
		return check_ctrl_z(list);
	return std::nullopt;
}

// Every separator stands in an element's text, around a UTF-8 name.
maybe_problem check_entry_template(const std::string &separators)
{
	if (separators.empty())
		return content_problem(entry_template_name, "is empty", template_advice);
	for (char c : separators) {
		unsigned char byte = static_cast<unsigned char>(c);
		std::string what;
		if (c == '<' || c == '&')
			what = std::string("holds \"") + c + "\", which an entry cannot hold";
		else if ((byte < 0x20 && c != '\t' && c != '\n' && c != '\r') || byte == 0x7F)
			what = "holds the control character " + hex_byte(byte) +
			    ", which an entry cannot hold";
		else if (byte >= 0x80)
			what = "holds the byte " + hex_byte(byte) +
			    ", which is not a character of its own";
		if (!what.empty())
			return content_problem(entry_template_name, what, template_advice);
	}
	return std::nullopt;
}

maybe_problem check_pack_list_apart(file &list)
{
	if (!list.same_file_as(pack_list_name))
		return std::nullopt;
	return content_problem(pack_list_name, "is the working list data#1.txt itself",
	    "delete dlclist.xml, install writes it anew");
}

bool is_quoted(const std::string &name)
{
	return name.size() >= 2 && name.front() == '"' && name.back() == '"';
}

// A folder dragged into the window types its whole path, often in quotes.
bool looks_like_path(const std::string &name)
{
	bool drive = name.size() >= 2 && name[1] == ':' &&
	    ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'));
	return drive || is_quoted(name) || name.find('\\') != std::string::npos;
}

// The last part of a typed path, the folder's own name, if it is one.
std::string own_name(const std::string &path)
{
	std::string name = is_quoted(path) ? path.substr(1, path.size() - 2) : path;
	while (!name.empty() && (name.back() == '\\' || name.back() == '/'))
		name.pop_back();
	std::size_t cut = name.find_last_of("\\/:");
	if (cut != std::string::npos)
		name = name.substr(cut + 1);
	if (name.empty() || name.find_first_of(not_in_folder_names) != std::string::npos)
		return "mypack";
	return name;
}

} // namespace

maybe_problem check_data_files(file &list, std::string &separators)
{
	if (auto trouble = lock_working_list(list))
		return trouble;
	if (auto trouble = read_entry_template(separators))
		return trouble;
	if (auto trouble = check_entry_template(separators))
		return trouble;
	if (auto trouble = check_working_list(list))
		return trouble;
	return check_pack_list_apart(list);
}

maybe_problem check_folder_name(const std::string &folder_name)
{
	std::string advice = std::string(name_advice_start) + "mypack";
	if (folder_name.empty())
		return plain_problem("no folder name was typed", advice);
	for (char c : folder_name) {
		unsigned char byte = static_cast<unsigned char>(c);
		if (byte < 0x20 || byte == 0x7F)
			return plain_problem("the folder name holds the control character " +
			    hex_byte(byte), advice);
	}
	if (!is_utf8(folder_name))
		return plain_problem("the folder name is not UTF-8 text", advice);
	if (looks_like_path(folder_name)) {
		std::string shown = is_quoted(folder_name) ? folder_name : "\"" + folder_name + "\"";
		return plain_problem(shown + " is a path, not a folder name",
		    name_advice_start + own_name(folder_name));
	}
	std::size_t bad = folder_name.find_first_of(not_in_folder_names);
	if (bad != std::string::npos)
		return plain_problem(std::string("the folder name holds \"") +
		    folder_name[bad] + "\", which no Windows folder name can hold", advice);
	return std::nullopt;
}
