#ifndef UTF8_H
#define UTF8_H

#include <string>

// Whether text is well-formed UTF-8: no overlong forms, no encoded
// surrogates, nothing above U+10FFFF, no sequence cut off.
bool is_utf8(const std::string &text);

#endif
