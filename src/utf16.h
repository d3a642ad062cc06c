#ifndef UTF16_H
#define UTF16_H

// UTF-16, as the Windows console and file system give it; Windows only.

#include <cstddef>
#include <string>

// Text that holds a surrogate without its pair comes out as the one byte
// 0xFF, which is not UTF-8, so that it cannot pass for a name.
std::string utf8_from_utf16(const wchar_t *text, std::size_t length);
// Bytes that are not UTF-8 come out as U+FFFD.
std::wstring utf16_from_utf8(const std::string &text);

#endif
