#include "files.h"

#include <cstdlib>

std::string as_written(const std::string &text)
{
	if (!windows_text_mode)
		return text;
	std::string out;
	out.reserve(text.size() + text.size() / 32);
	for (char c : text) {
		if (c == '\n')
			out += '\r';
		out += c;
	}
	return out;
}

std::uint64_t text_size_on_disk(std::uint64_t bytes, std::uint64_t bare_line_feeds)
{
	return bytes + (windows_text_mode ? bare_line_feeds : 0);
}

const char unnamed_folder[] = "the folder install runs in";

const char beside_mark[] = ".new-";

std::string name_beside(const std::string &name, int attempt)
{
	std::string beside = name + beside_mark + std::to_string(process_id());
	return attempt == 0 ? beside : beside + "-" + std::to_string(attempt);
}

unsigned long process_of_name_beside(const std::string &entry, const std::string &name)
{
	return std::strtoul(entry.c_str() + name.size() + sizeof beside_mark - 1, nullptr, 10);
}

bool is_name_beside(const std::string &entry, const std::string &name)
{
	std::string start = name + beside_mark;
	if (entry.size() <= start.size() || entry.compare(0, start.size(), start) != 0)
		return false;
	return entry.find_first_not_of("0123456789-", start.size()) == std::string::npos;
}
