#ifndef UTF8_H
#define UTF8_H

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

// The one UTF-8 decoder of the tool. Reads the character at p, before
// end: its length in bytes, with the character in c; 0 where the bytes
// up to end are the well-formed start of a longer one; -1 where they are
// not UTF-8 (an overlong form, an encoded surrogate, beyond U+10FFFF, a
// byte that starts nothing). Inline: the reader calls it for every
// character beyond ASCII.
inline int utf8_decode(const unsigned char *p, const unsigned char *end, std::uint32_t &c)
{
	unsigned char lead = *p;
	if (lead < 0x80) {
		c = lead;
		return 1;
	}
	int length;
	// The second byte's range rules out overlong forms, surrogates and
	// what lies beyond U+10FFFF, as soon as it is there.
	unsigned char low = 0x80, high = 0xBF;
	if (lead >= 0xC2 && lead <= 0xDF) {
		length = 2, c = lead & 0x1Fu;
	} else if (lead >= 0xE0 && lead <= 0xEF) {
		length = 3, c = lead & 0x0Fu;
		low = lead == 0xE0 ? 0xA0 : 0x80;
		high = lead == 0xED ? 0x9F : 0xBF;
	} else if (lead >= 0xF0 && lead <= 0xF4) {
		length = 4, c = lead & 0x07u;
		low = lead == 0xF0 ? 0x90 : 0x80;
		high = lead == 0xF4 ? 0x8F : 0xBF;
	} else {
		return -1;
	}
	for (int k = 1; k < length; k++) {
		if (p + k >= end)
			return 0;
		unsigned char b = p[k];
		if (b < (k == 1 ? low : 0x80) || b > (k == 1 ? high : 0xBF))
			return -1;
		c = c << 6 | (b & 0x3Fu);
	}
	return length;
}

// The characters of text, if all of it is UTF-8.
std::optional<std::vector<std::uint32_t>> utf8_characters(std::string_view text);

#endif
