/*
 * Sorts characters and first bytes into classes, words them for messages that fill one line, and
 * judges an XML declaration. The class tests take code points, so UTF-8 has to be decoded before
 * them, while the other functions take raw bytes or text. Nothing is kept between calls. The
 * declaration's check moves one cursor through the text, and where that cursor stops is where a
 * malformed part is reported.
 */
#include "xml_text.h"

#include <cstdio>

bool is_xml_space(std::uint32_t c)
{
	return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool is_name_start(std::uint32_t c)
{
	// ASCII is settled here, so the ranges below start at 0xC0; the gaps at 0xD7 and 0xF7 keep out
	// the multiplication and division signs.
	if (c < 0x80)
		return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':';
	return (c >= 0xC0 && c <= 0xD6) || (c >= 0xD8 && c <= 0xF6) ||
	    (c >= 0xF8 && c <= 0x2FF) || (c >= 0x370 && c <= 0x37D) ||
	    (c >= 0x37F && c <= 0x1FFF) || (c >= 0x200C && c <= 0x200D) ||
	    (c >= 0x2070 && c <= 0x218F) || (c >= 0x2C00 && c <= 0x2FEF) ||
	    (c >= 0x3001 && c <= 0xD7FF) || (c >= 0xF900 && c <= 0xFDCF) ||
	    (c >= 0xFDF0 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0xEFFFF);
}

bool is_name_char(std::uint32_t c)
{
	return is_name_start(c) || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
	    c == 0xB7 || (c >= 0x300 && c <= 0x36F) || (c >= 0x203F && c <= 0x2040);
}

std::string hex_byte(unsigned char c)
{
	char text[8];
	std::snprintf(text, sizeof text, "0x%02X", c);
	return text;
}

std::string code_point(std::uint32_t c)
{
	// Four digits are the least, not the most: U+10FFFF takes eight characters and its NUL, and
	// even 32 full bits fit in sixteen.
	char text[16];
	std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(c));
	return text;
}

std::string quoted(std::string_view text)
{
	return "\"" + std::string(text) + "\"";
}

std::string control_character(unsigned char c)
{
	const char *known = c == '\t' ? "a tab" : c == '\n' || c == '\r' ? "a line end" :
	    c == 0x1A ? "a Ctrl-Z" : c == 0x1B ? "an escape" : nullptr;
	std::string code = "control character " + hex_byte(c);
	return known ? std::string(known) + " (" + code + ")" : "the " + code;
}

std::string character_shown(std::uint32_t c)
{
	if (c < 0x20 || c == 0x7F)
		return control_character(static_cast<unsigned char>(c));
	if (c < 0x80)
		return quoted(std::string(1, static_cast<char>(c)));
	return code_point(c);
}

bool equal_ignoring_case(std::string_view a, std::string_view lower)
{
	// Equal sizes keep lower[i] in range. Only a is folded, so a capital in lower could match
	// nothing.
	if (a.size() != lower.size())
		return false;
	for (std::size_t i = 0; i < a.size(); i++) {
		char x = a[i];
		if (x >= 'A' && x <= 'Z')
			x = static_cast<char>(x - 'A' + 'a');
		if (x != lower[i])
			return false;
	}
	return true;
}

bool starts_with_byte_order_mark(std::string_view text)
{
	return text.substr(0, byte_order_mark_bytes) == "\xEF\xBB\xBF";
}

const char *saved_encoding(std::string_view start, bool marks_only)
{
	// The length is passed because the patterns hold NULs. A start shorter than n compares
	// unequal.
	auto begins = [&](const char *bytes, std::size_t n) {
		return start.substr(0, n) == std::string_view(bytes, n);
	};
	// UTF-32 goes first: its mark FF FE 00 00 begins with UTF-16's FF FE.
	if (begins("\xFF\xFE\0\0", 4) || begins("\0\0\xFE\xFF", 4) ||
	    (!marks_only && (begins("<\0\0\0", 4) || begins("\0\0\0<", 4))))
		return "UTF-32";
	// Without a mark, "<" and the next character, each followed or led
	// by a NUL: a NUL alone after "<" is a control character.
	const bool unmarked_16 = start.size() >= 4 && ((begins("<\0", 2) && start[2] != '\0' &&
	    start[3] == '\0') || (begins("\0<\0", 3) && start[3] != '\0'));
	if (begins("\xFF\xFE", 2) || begins("\xFE\xFF", 2) || (!marks_only && unmarked_16))
		return "UTF-16";
	return nullptr;
}

namespace {

// The pieces of a declaration, read from its start.
struct declaration_reader {
	std::string_view text;
	std::size_t at = 0;

	bool space()
	{
		std::size_t from = at;
		while (at < text.size() && is_xml_space(static_cast<unsigned char>(text[at])))
			at++;
		return at > from;
	}
	bool word(std::string_view w)
	{
		// On a mismatch the cursor stays, which lets an optional part be tried and passed over.
		if (text.substr(at, w.size()) != w)
			return false;
		at += w.size();
		return true;
	}
	// Eq and a quoted value.
	bool value(std::string_view &v)
	{
		space();
		if (!word("="))
			return false;
		space();
		if (at >= text.size() || (text[at] != '"' && text[at] != '\''))
			return false;
		// The value ends at the same quote that opened it, so the other kind may stand inside.
		std::size_t end = text.find(text[at], at + 1);
		if (end == std::string_view::npos)
			return false;
		v = text.substr(at + 1, end - at - 1);
		at = end + 1;
		return true;
	}
};

bool is_version(std::string_view v)
{
	if (v.size() < 3 || v.substr(0, 2) != "1.")
		return false;
	for (std::size_t i = 2; i < v.size(); i++)
		if (v[i] < '0' || v[i] > '9')
			return false;
	return true;
}

bool is_encoding_name(std::string_view v)
{
	if (v.empty() || !((v[0] >= 'A' && v[0] <= 'Z') || (v[0] >= 'a' && v[0] <= 'z')))
		return false;
	for (char c : v)
		if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
		    c == '.' || c == '_' || c == '-'))
			return false;
	return true;
}

} // namespace

maybe_problem check_declaration(std::string_view inside, std::size_t &at)
{
	declaration_reader r{inside};
	std::string_view version, encoding, standalone;
	bool ok = r.space() && r.word("version") && r.value(version) && is_version(version);
	// Without white space here the next part is not tried, and the size test below refuses what is
	// left, as in version="1.0"encoding="UTF-8".
	bool spaced = ok && r.space();
	if (ok && spaced && r.word("encoding")) {
		ok = r.value(encoding) && is_encoding_name(encoding);
		spaced = ok && r.space();
	}
	if (ok && spaced && r.word("standalone")) {
		ok = r.value(standalone) && (standalone == "yes" || standalone == "no");
		r.space();
	}
	at = r.at;
	if (!ok || r.at != inside.size())
		return problem{"holds an XML declaration",
		    "make it <?xml version=\"1.0\" encoding=\"UTF-8\"?>", 0, " that is not well-formed"};
	// "utf8" is no name of the encoding's: some parsers refuse it.
	at = static_cast<std::size_t>(encoding.data() - inside.data());
	if (!encoding.empty() && !equal_ignoring_case(encoding, "utf-8"))
		return problem{"names the encoding " + std::string(encoding) + " in its XML declaration",
		    "install writes UTF-8: save it as UTF-8, with encoding=\"UTF-8\" there"};
	return std::nullopt;
}

std::string name_shown(std::string_view name)
{
	// From 33 to 40 bytes a name stays whole, for the dots and the count would make it longer.
	const std::size_t whole = 40, shown = 32;
	if (name.size() <= whole)
		return std::string(name);
	// Cut before a UTF-8 continuation byte's character, never inside it.
	std::size_t cut = shown;
	// name[cut] is the first byte left out; while it continues a character, the cut moves back.
	// With "x" and then two-byte characters, byte 32 is a second half, so 31 bytes are shown.
	while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80)
		cut--;
	return std::string(name.substr(0, cut)) + "... (" + std::to_string(name.size()) + " bytes)";
}
