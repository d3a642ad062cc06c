#ifndef UTF8_H
#define UTF8_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The characters of text, if it is well-formed UTF-8: no overlong forms,
// no encoded surrogates, nothing above U+10FFFF, no sequence cut off.
std::optional<std::vector<std::uint32_t>> utf8_characters(const std::string &text);

#endif
