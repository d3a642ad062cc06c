#include "files.h"

namespace {

// Windows' text mode writes every LF as CR LF...
std::string written_as_text(const std::string &text)
{
	std::string out;
	out.reserve(text.size() + text.size() / 32);
	for (char c : text) {
		if (c == '\n')
			out += '\r';
		out += c;
	}
	return out;
}

// ...and reads CR LF as LF; a CR alone stays.
std::string read_as_text(const std::string &bytes)
{
	std::string out;
	out.reserve(bytes.size());
	for (std::size_t i = 0; i < bytes.size(); i++)
		if (!(bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n'))
			out += bytes[i];
	return out;
}

} // namespace

int file::read_text(std::string &text)
{
	std::string bytes;
	char buffer[4096];
	std::size_t got;
	do {
		if (int e = read_at(bytes.size(), buffer, sizeof buffer, got))
			return e;
		bytes.append(buffer, got);
	} while (got > 0);
	text = windows_text_mode ? read_as_text(bytes) : bytes;
	return 0;
}

int file::append_text(const std::string &text)
{
	return append(windows_text_mode ? written_as_text(text) : text);
}
