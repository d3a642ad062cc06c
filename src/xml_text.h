#ifndef XML_TEXT_H
#define XML_TEXT_H

// XML 1.0's classes of characters, how the tool names a character in a
// message, the encoding an editor saved a file in, and the XML
// declaration.

#include <cstdint>
#include <string>
#include <string_view>

#include "problem.h"

bool is_xml_space(std::uint32_t c);
bool is_name_start(std::uint32_t c);
bool is_name_char(std::uint32_t c);
// The characters XML allows in a document (surrogates apart, which UTF-8
// cannot carry).
inline bool is_xml_char(std::uint32_t c)
{
	if (c < 0x20)
		return c == '\t' || c == '\n' || c == '\r';
	return c < 0xFFFE || (c >= 0x10000 && c <= 0x10FFFF);
}

std::string hex_byte(unsigned char c);
std::string code_point(std::uint32_t c);
std::string quoted(std::string_view text);
// A control character as users know it, beside its code: "a tab (control
// character 0x09)", "a line end (control character 0x0A)".
std::string control_character(unsigned char c);
// One character for a message that is one line: a control character by
// name, ASCII in quotes, anything else by its code point.
std::string character_shown(std::uint32_t c);

// A name or reference for a one-line message: whole where it is short;
// else its first characters, "..." and how many bytes it has.
std::string name_shown(std::string_view name);

bool equal_ignoring_case(std::string_view a, std::string_view lower);

// A UTF-8 byte order mark at the start of text: not part of it.
bool starts_with_byte_order_mark(std::string_view text);
inline constexpr std::size_t byte_order_mark_bytes = 3;

// The encoding an editor saved text in, where its first bytes tell
// another than UTF-8: a byte order mark, or, where marks_only is false, a
// "<" with NUL bytes beside it. Nothing otherwise.
const char *saved_encoding(std::string_view start, bool marks_only);
// The most first bytes saved_encoding needs.
inline constexpr std::size_t encoding_sniff_bytes = 4;

// What is between "<?xml" and "?>" in an XML declaration: version, then
// an optional encoding and standalone, in that order; the encoding UTF-8.
// Where it is not, at tells where in inside the fault is.
maybe_problem check_declaration(std::string_view inside, std::size_t &at);

#endif
