#ifndef UTF8_H
#define UTF8_H

#include <cstddef>
#include <string>

// Whether text is well-formed UTF-8: no overlong forms, no encoded
// surrogates, nothing above U+10FFFF, no sequence cut off.
bool is_utf8(const std::string &text);

// UTF-16 as the Windows console and file system give it. A surrogate
// without its pair comes out in its three-byte form, which is_utf8
// refuses, so that it cannot pass for a character.
std::string utf8_from_utf16(const char16_t *text, std::size_t length);
// Bytes that are not UTF-8 come out as U+FFFD.
std::u16string utf16_from_utf8(const std::string &text);

#endif
