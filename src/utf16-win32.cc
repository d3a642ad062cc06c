/*
 * Converts between UTF-16 and UTF-8 with two system calls each way, one to measure and one to
 * fill.
 */
#include "utf16.h"

#include <windows.h>

std::string utf8_from_utf16(const wchar_t *text, std::size_t length)
{
	// The call fails on a length of zero, so empty text would otherwise come out as 0xFF.
	if (length == 0)
		return "";
	int n = static_cast<int>(length);
	int size = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, n, nullptr, 0,
	    nullptr, nullptr);
	if (size <= 0)
		return "\xFF";
	std::string out(static_cast<std::size_t>(size), '\0');
	WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, n, out.data(), size,
	    nullptr, nullptr);
	return out;
}

std::wstring utf16_from_utf8(const std::string &text)
{
	if (text.empty())
		return L"";
	int n = static_cast<int>(text.size());
	int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), n, nullptr, 0);
	// Where measuring fails, the result is an empty string.
	std::wstring out(static_cast<std::size_t>(size > 0 ? size : 0), L'\0');
	if (size > 0)
		MultiByteToWideChar(CP_UTF8, 0, text.data(), n, out.data(), size);
	return out;
}
