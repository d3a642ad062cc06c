/*
 * Decodes a whole text into code points, or gives nothing where some of it fails.
 */
#include "utf8.h"

std::optional<std::vector<std::uint32_t>> utf8_characters(std::string_view text)
{
	std::vector<std::uint32_t> characters;
	characters.reserve(text.size());
	const unsigned char *p = reinterpret_cast<const unsigned char *>(text.data());
	const unsigned char *end = p + text.size();
	while (p < end) {
		std::uint32_t c;
		int n = utf8_decode(p, end, c);
		// Zero, a character cut off by the end, fails the text too.
		if (n <= 0)
			return std::nullopt;
		characters.push_back(c);
		p += n;
	}
	return characters;
}
