#include "utf8.h"

#include <cstdint>

namespace {

// Decodes the character at text[i] and moves i past it; returns -1 and
// moves past one byte where the text is not UTF-8.
long next_character(const std::string &text, std::size_t &i)
{
	const auto byte = [&](std::size_t k) {
		return static_cast<unsigned char>(text[k]);
	};
	unsigned char lead = byte(i);
	std::size_t length;
	std::uint32_t c, least;
	if (lead < 0x80) {
		i++;
		return lead;
	} else if (lead >= 0xC2 && lead <= 0xDF) {
		length = 2, c = lead & 0x1F, least = 0x80;
	} else if (lead >= 0xE0 && lead <= 0xEF) {
		length = 3, c = lead & 0x0F, least = 0x800;
	} else if (lead >= 0xF0 && lead <= 0xF4) {
		length = 4, c = lead & 0x07, least = 0x10000;
	} else {
		i++;
		return -1;
	}
	if (text.size() - i < length) {
		i++;
		return -1;
	}
	for (std::size_t k = 1; k < length; k++) {
		if ((byte(i + k) & 0xC0) != 0x80) {
			i++;
			return -1;
		}
		c = c << 6 | (byte(i + k) & 0x3F);
	}
	if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
		i++;
		return -1;
	}
	i += length;
	return c;
}

} // namespace

std::optional<std::vector<std::uint32_t>> utf8_characters(const std::string &text)
{
	std::vector<std::uint32_t> characters;
	characters.reserve(text.size());
	for (std::size_t i = 0; i < text.size();) {
		long c = next_character(text, i);
		if (c < 0)
			return std::nullopt;
		characters.push_back(static_cast<std::uint32_t>(c));
	}
	return characters;
}
