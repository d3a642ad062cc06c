#ifndef UNICODE_TABLES_H
#define UNICODE_TABLES_H

// What the tool needs of Unicode's character properties, drawn from the
// Unicode Character Database by tests/unicode_tables.py.

#include <cstdint>

// The version of the database the tables come from.
extern const char unicode_version[];

// Whether c is a character nobody sees as one: a default-ignorable code
// point, a bidirectional control, a line or paragraph separator, or a
// space other than U+0020.
bool is_unseen_character(std::uint32_t c);

// Whether a variation selector directly after c can change how it looks.
bool takes_variation(std::uint32_t c);

// c's simple uppercase mapping, as Windows compares file names; c where
// it has none. Inline for ASCII, which most names are.
std::uint32_t upper_case_beyond_ascii(std::uint32_t c);
inline std::uint32_t upper_case(std::uint32_t c)
{
	if (c < 0x80)
		return c >= 'a' && c <= 'z' ? c - ('a' - 'A') : c;
	return upper_case_beyond_ascii(c);
}

#endif
