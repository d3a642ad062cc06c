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
// byte that starts nothing).
int utf8_decode(const unsigned char *p, const unsigned char *end, std::uint32_t &c);

// The characters of text, if all of it is UTF-8.
std::optional<std::vector<std::uint32_t>> utf8_characters(std::string_view text);

#endif
