/*
 * Judges an entry template, a typed folder name and an XML pack list, and gives back the first
 * fault with advice for the user, or nothing. The list goes through a state machine fed in blocks,
 * so whatever a block leaves unfinished stays in the fields; skip_text runs ahead over common text
 * and tags and has to leave those fields as the slow way would. Feed the blocks in order, then
 * call finish, which expects the root and Paths still open. A later part can be read apart by a
 * checker from continuation() and joined with take_over, unless that refuses.
 */
#include "checks.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "utf8.h"

namespace {

// A complete list is refused too: close_element faults a closed root and finish a closed Paths,
// since both must still be open at the end.
const char list_advice[] =
    "put your game's dlclist.xml in it without its two closing lines";
const char utf8_advice[] = "save it as UTF-8";
const char closing_advice[] =
    "delete its closing lines </Paths> and </SMandatoryPacksData>, install adds them itself";
const char name_advice_start[] = "type the folder's own name, for example ";
// What no Windows folder name can hold, beyond control characters.
const char not_in_folder_names[] = "\\:*?\"<>|";
// The longest folder name Windows has, in UTF-16 code units.
const std::size_t longest_folder_name = 255;
// As deep as XML parsers follow elements by default.
const std::size_t deepest_nesting = 256;
// Caps what append_character gathers, so that a tag that never ends cannot take in the rest of a
// list. The next limit does the same for a declaration.
const std::size_t longest_name = 50000;
const std::size_t longest_declaration = 1024;

// The four characters XML counts as white space. A no-break space is not among them and counts as
// text.
bool is_space(std::uint32_t c)
{
	return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Digits, "-" and "." are missing here and come in with is_name_char, so a name may be a1 but not
// 1a.
bool is_name_start(std::uint32_t c)
{
	if (c < 0x80)
		return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':';
	// The gaps matter: 0xD7 and 0xF7, the multiplication and division signs, lie between the first
	// ranges and belong in no name.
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

// The characters XML 1.0 allows, surrogates apart, which UTF-8 cannot carry.
bool is_xml_char(std::uint32_t c)
{
	if (c < 0x20)
		return c == '\t' || c == '\n' || c == '\r';
	// 0xFFFE and 0xFFFF fall between the two tests. DEL passes, as XML allows it, so
	// check_folder_name refuses it by itself.
	return c < 0xFFFE || (c >= 0x10000 && c <= 0x10FFFF);
}

std::string hex_byte(unsigned char c)
{
	char text[8];
	std::snprintf(text, sizeof text, "0x%02X", c);
	return text;
}

// At least four digits, more where needed: 0x1A gives U+001A, 0x1F600 gives U+1F600. Even eight
// digits fit, eleven bytes with the NUL.
std::string code_point(std::uint32_t c)
{
	char text[16];
	std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(c));
	return text;
}

std::string quoted(const std::string &text)
{
	return "\"" + text + "\"";
}

// Control characters as users know them, beside their code.
std::string control_character(unsigned char c)
{
	// Gives "a tab (control character 0x09)" or "the control character 0x01". check_entry_template
	// goes by the leading a, an or the, so new wording has to begin with one of them.
	const char *known = c == '\t' ? "a tab" : c == '\n' || c == '\r' ? "a line end" :
	    c == 0x1A ? "a Ctrl-Z" : c == 0x1B ? "an escape" : nullptr;
	std::string code = "control character " + hex_byte(c);
	return known ? std::string(known) + " (" + code + ")" : "the " + code;
}

// Bytes that text may hold as they are, in the body of an element.
struct plain_text_bytes {
	bool is[256] = {};
	constexpr plain_text_bytes()
	{
		// Left out are the bytes the list checker has to see singly: "<" and "&" start markup, "]"
		// and ">" may be part of "]]>".
		for (int c = 0x20; c < 0x7F; c++)
			is[c] = c != '<' && c != '&' && c != ']' && c != '>';
		// LF stays out because each one counts a line, and bytes from 0x80 on because their UTF-8
		// has to be checked.
		is['\t'] = is['\r'] = true;
	}
};
constexpr plain_text_bytes plain_text;

// The ASCII characters that may start and go on in a name.
struct ascii_name_bytes {
	// Has to agree with is_name_start and is_name_char on ASCII. Bytes from 0x80 on are false in
	// both tables, so a tag with such a name is left to the state machine, which decodes it.
	bool starts[256] = {}, is[256] = {};
	constexpr ascii_name_bytes()
	{
		for (int c = 0; c < 0x80; c++) {
			starts[c] = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':';
			is[c] = starts[c] || (c >= '0' && c <= '9') || c == '-' || c == '.';
		}
	}
};
constexpr ascii_name_bytes ascii_name;

// Where the run of plain text from p ends: sixteen bytes at a time
// where the processor can compare so many at once.
const unsigned char *plain_run(const unsigned char *p, const unsigned char *end)
{
#ifdef __SSE2__
	const __m128i below = _mm_set1_epi8(0x20), above = _mm_set1_epi8(0x7E);
	const __m128i lt = _mm_set1_epi8('<'), gt = _mm_set1_epi8('>');
	const __m128i amp = _mm_set1_epi8('&'), bracket = _mm_set1_epi8(']');
	while (end - p >= 16) {
		__m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
		// Bytes from 0x80 on compare as negative, so below a space.
		__m128i special = _mm_or_si128(
		    _mm_or_si128(_mm_cmplt_epi8(b, below), _mm_cmpgt_epi8(b, above)),
		    _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(b, lt), _mm_cmpeq_epi8(b, gt)),
		        _mm_or_si128(_mm_cmpeq_epi8(b, amp), _mm_cmpeq_epi8(b, bracket))));
		// Bit i stands for p[i]: five plain bytes and then "<" set bit 5 as the lowest, and the
		// run ends at p + 5.
		if (int mask = _mm_movemask_epi8(special))
			return p + __builtin_ctz(static_cast<unsigned>(mask));
		p += 16;
	}
#endif
	// The table lets tab and CR through, while the loop above stops at them. Callers get the right
	// result either way, as they need only that everything before the returned place is plain.
	while (p < end && plain_text.is[*p])
		p++;
	return p;
}

// The common entry line, as the tool writes it, whole in the block:
// sixteen spaces, <Item>, plain text and </Item>. Where it ends, before
// its line end, or nothing.
const unsigned char *entry_line(const unsigned char *p, const unsigned char *end)
{
	const char opening[] = "                <Item>";
	// Without the NUL that sizeof counts: 16 spaces and 6 bytes of tag, 22 in all.
	const std::size_t opening_length = sizeof opening - 1;
	if (static_cast<std::size_t>(end - p) < opening_length ||
	    std::memcmp(p, opening, opening_length) != 0)
		return nullptr;
	// The run stops at the closing tag or at something this shortcut leaves to the state machine,
	// such as a reference, a comment, a byte from 0x80 on or the end of the block.
	const unsigned char *text_end = plain_run(p + opening_length, end);
	if (end - text_end < 7 || std::memcmp(text_end, "</Item>", 7) != 0)
		return nullptr;
	return text_end + 7;
}

// An element of plain text between its tags, <Name>text</Name>, whole
// in the block: where it ends, or nothing.
const unsigned char *simple_element(const unsigned char *p, const unsigned char *end,
    std::size_t name_length)
{
	// The caller has made sure that p is at "<" and that the name and a ">" follow, so the text
	// starts at name + name_length + 1.
	const unsigned char *name = p + 1;
	const unsigned char *text_end = plain_run(name + name_length + 1, end);
	// The closing tag takes name_length + 3 bytes, seven for Item. The length is tested first so
	// that nothing past end is read.
	if (static_cast<std::size_t>(end - text_end) < name_length + 3 || text_end[0] != '<' ||
	    text_end[1] != '/' || text_end[name_length + 2] != '>')
		return nullptr;
	for (std::size_t i = 0; i < name_length; i++)
		if (text_end[2 + i] != name[i])
			return nullptr;
	return text_end + name_length + 3;
}

// Only a is folded, and only its ASCII letters, so b has to be given in lower case.
bool equal_ignoring_case(const std::string &a, const char *b)
{
	if (a.size() != std::strlen(b))
		return false;
	for (std::size_t i = 0; i < a.size(); i++) {
		char x = a[i];
		if (x >= 'A' && x <= 'Z')
			x = static_cast<char>(x - 'A' + 'a');
		if (x != b[i])
			return false;
	}
	return true;
}

// The pieces of an XML declaration after "<?xml", as XML spells them:
// version, then an optional encoding and standalone, in that order.
struct declaration_reader {
	// A reference, so the string has to outlive the reader and stay unchanged meanwhile.
	const std::string &text;
	// Never goes beyond text.size(), where compare in word() would throw.
	std::size_t at = 0;

	// Tells whether there was any white space, which end_declaration needs to know between two
	// pieces.
	bool space()
	{
		std::size_t from = at;
		while (at < text.size() && is_space(static_cast<unsigned char>(text[at])))
			at++;
		return at > from;
	}
	bool word(const char *w)
	{
		std::size_t n = std::strlen(w);
		// Where text ends too soon the comparison is unequal, and at stays where it was.
		if (text.compare(at, n, w) != 0)
			return false;
		at += n;
		return true;
	}
	// Eq and a quoted value.
	bool value(std::string &v)
	{
		// On failure at may already be past the spaces or the "=". That does no harm, as
		// end_declaration then refuses the whole declaration.
		space();
		if (!word("="))
			return false;
		space();
		if (at >= text.size() || (text[at] != '"' && text[at] != '\''))
			return false;
		// The value ends at the kind of quote it began with; the other kind is an ordinary
		// character in it.
		std::size_t end = text.find(text[at], at + 1);
		if (end == std::string::npos)
			return false;
		v = text.substr(at + 1, end - at - 1);
		at = end + 1;
		return true;
	}
};

// "1." and at least one digit: 1.0 and 1.10 pass, "1." and 2.0 do not.
bool is_version(const std::string &v)
{
	if (v.size() < 3 || v.compare(0, 2, "1.") != 0)
		return false;
	for (std::size_t i = 2; i < v.size(); i++)
		if (v[i] < '0' || v[i] > '9')
			return false;
	return true;
}

// Judges the spelling only. Which encodings are taken is decided in end_declaration.
bool is_encoding_name(const std::string &v)
{
	if (v.empty() || !((v[0] >= 'A' && v[0] <= 'Z') || (v[0] >= 'a' && v[0] <= 'z')))
		return false;
	for (char c : v)
		if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
		    c == '.' || c == '_' || c == '-'))
			return false;
	return true;
}

// Characters from 0x10000 on take two units, so 200 times U+1F600 counts 400, over the limit of
// 255.
std::size_t utf16_length(const std::vector<std::uint32_t> &text)
{
	std::size_t n = 0;
	for (std::uint32_t c : text)
		n += c >= 0x10000 ? 2 : 1;
	return n;
}

// The size test keeps a single quote character from counting as both ends.
bool is_quoted(const std::string &name)
{
	return name.size() >= 2 && name.front() == '"' && name.back() == '"';
}

// A folder dragged into the window types its whole path, often in quotes.
bool looks_like_path(const std::string &name)
{
	// One letter before ":" is a drive. A "/" alone makes no path, since check_folder_name takes
	// names of several parts.
	bool drive = name.size() >= 2 && name[1] == ':' &&
	    ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'));
	return drive || is_quoted(name) || name.find('\\') != std::string::npos;
}

// Something has to stand before the ending, so ".rpf" alone is no archive.
bool ends_with_rpf(const std::string &part)
{
	return part.size() > 4 && equal_ignoring_case(part.substr(part.size() - 4), ".rpf");
}

// The folder's own name in a typed path: its last part, or the folder
// above a pack's archive; mypack where that is no name the tool takes.
std::string own_name(const std::string &path)
{
	std::string name = is_quoted(path) ? path.substr(1, path.size() - 2) : path;
	// Two turns at most: C:\mods\mycar\dlc.rpf loses dlc.rpf in the first and gives mycar in the
	// second.
	for (int part = 0; part < 2; part++) {
		while (!name.empty() && (name.back() == '\\' || name.back() == '/'))
			name.pop_back();
		std::size_t cut = name.find_last_of("\\/:");
		std::string last = cut == std::string::npos ? name : name.substr(cut + 1);
		// Without a separator there is no folder above to turn to, so the archive's own name
		// stays.
		if (!ends_with_rpf(last) || cut == std::string::npos) {
			name = last;
			break;
		}
		name = name.substr(0, cut);
	}
	// A result here means a fault. check_folder_name calls this function for a path, so the two
	// may go round again, as for a name in two pairs of quotes; that ends because each round takes
	// off at least a quote or a separator.
	if (check_folder_name(name))
		return "mypack";
	return name;
}

// Windows keeps these names for devices, with or without an ending.
bool is_device_name(const std::string &part)
{
	// Up to the first dot, so nul.a.b has the stem nul. Without a dot, find gives npos and substr
	// takes the whole part.
	std::string stem = part.substr(0, part.find('.'));
	for (const char *device : {"con", "prn", "aux", "nul"})
		if (equal_ignoring_case(stem, device))
			return true;
	// com1 to com9 and lpt1 to lpt9; com, com0 and com10 pass.
	if (stem.size() == 4 && stem[3] >= '1' && stem[3] <= '9')
		for (const char *device : {"com", "lpt"})
			if (equal_ignoring_case(stem.substr(0, 3), device))
				return true;
	return false;
}

// What keeps one part of a name from naming a folder, or nothing.
std::string part_fault(const std::string &part)
{
	// Comes first because the next test would match these two as well, with a less exact reason.
	if (part == "." || part == "..")
		return "is " + quoted(part) + ", which names no folder inside dlcpacks";
	// True for an empty part too, so back() below has a character to read.
	if (part.find_first_not_of(" .") == std::string::npos)
		return "is only spaces and dots, which no folder name can be";
	if (part.back() == ' ')
		return "ends in a space, which Windows takes off a folder's name";
	if (part.back() == '.')
		return "ends in a dot, which Windows takes off a folder's name";
	if (is_device_name(part))
		return "is " + quoted(part) + ", a name Windows keeps for a device";
	return "";
}

// What an editor saved text in, where its first bytes tell another
// encoding than UTF-8: a byte order mark, or, where marks_only is false,
// a "<" with NUL bytes beside it. Nothing otherwise.
const char *saved_encoding(std::string_view start, bool marks_only)
{
	// The length is passed because the patterns hold NUL bytes, where a C string would end. A
	// start shorter than the pattern does not match.
	auto begins = [&](const char *bytes, std::size_t n) {
		return start.substr(0, n) == std::string_view(bytes, n);
	};
	// UTF-32 goes first: its mark FF FE 00 00 begins with FF FE, the mark of UTF-16.
	if (begins("\xFF\xFE\0\0", 4) || begins("\0\0\xFE\xFF", 4) ||
	    (!marks_only && (begins("<\0\0\0", 4) || begins("\0\0\0<", 4))))
		return "UTF-32";
	if (begins("\xFF\xFE", 2) || begins("\xFE\xFF", 2) ||
	    (!marks_only && (begins("<\0", 2) || begins("\0<", 2))))
		return "UTF-16";
	return nullptr;
}

// For faults that leave no better name to suggest than mypack; for a path, own_name supplies the
// advice.
fault name_fault(const std::string &what)
{
	return {what, std::string(name_advice_start) + "mypack"};
}

} // namespace

// Sets separators only when nothing is wrong; at a fault it keeps what it held.
maybe_fault check_entry_template(std::string_view bytes, std::string &separators)
{
	const std::string advice_start = "it should hold the one character / and nothing else: delete ";
	if (const char *encoding = saved_encoding(bytes, true))
		return fault{std::string("is saved in ") + encoding,
		    "save it as UTF-8, holding the one character /"};
	// Taken off before the test for emptiness, so a file with nothing but this mark is reported as
	// empty.
	if (bytes.substr(0, 3) == "\xEF\xBB\xBF")
		bytes.remove_prefix(3);
	if (bytes.empty())
		return fault{"is empty", "put the one character / in it"};
	if (bytes.size() > entry_template_limit)
		return fault{"holds more than " + std::to_string(entry_template_limit) +
		    " characters", "it should hold the one character /: put only / in it"};
	// What passes is printable ASCII other than a space, "<", "&" and ">". The first byte outside
	// that ends the check.
	for (std::size_t i = 0; i < bytes.size(); i++) {
		unsigned char c = static_cast<unsigned char>(bytes[i]);
		std::string what;
		if (c == '\n' || c == '\r')
			what = "a line end";
		else if (c == ' ')
			what = "a space";
		else if (c == '\t')
			what = "a tab";
		else if (c == '<' || c == '&' || c == '>')
			what = quoted(std::string(1, static_cast<char>(c)));
		else if (c < 0x20 || c == 0x7F)
			what = control_character(c);
		else if (c >= 0x80)
			what = "the byte " + hex_byte(c) + ", which is not a character of its own";
		if (what.empty())
			continue;
		// The byte before has passed these same tests, so it is printable and can be shown in
		// quotes.
		std::string where = i == 0 ? " at its start" :
		    " after " + quoted(std::string(1, bytes[i - 1]));
		// Puts "the" in place of the article: "a space" becomes "the space", "an escape" becomes
		// "the escape", "the control character 0x01" stays, and a quoted character gets "the"
		// before it.
		std::string deleted = c >= 0x80 ? "that byte" : what.compare(0, 2, "a ") == 0 ?
		    "the " + what.substr(2) : what.compare(0, 3, "an ") == 0 ? "the " + what.substr(3) :
		    what.compare(0, 4, "the ") == 0 ? what : "the " + what;
		return fault{"holds " + what + where, advice_start + deleted};
	}
	separators.assign(bytes);
	return std::nullopt;
}

fault folder_name_too_long()
{
	return name_fault("the folder name is longer than " +
	    std::to_string(longest_folder_name) + " characters");
}

// The order of the tests picks the reason the user reads. A "/" between parts is allowed, so a
// name such as packs/mycar passes.
maybe_fault check_folder_name(const std::string &folder_name)
{
	if (folder_name.empty())
		return name_fault("no folder name was typed");
	for (char c : folder_name) {
		unsigned char byte = static_cast<unsigned char>(c);
		if (byte < 0x20 || byte == 0x7F)
			return name_fault("the folder name holds " + control_character(byte));
	}
	auto characters = utf8_characters(folder_name);
	if (!characters)
		return name_fault("the folder name is not UTF-8 text");
	const std::vector<std::uint32_t> &text = *characters;
	// Control characters are gone by now; what can still fail is a character such as U+FFFF.
	for (std::uint32_t c : text)
		if (!is_xml_char(c))
			return name_fault("the folder name holds " + code_point(c) +
			    ", which XML does not allow");
	// Comes before the search for forbidden characters, as a path's ":", "\" and quotes are all
	// among them and would get an answer that does not suggest the folder's own name.
	if (looks_like_path(folder_name)) {
		std::string shown = is_quoted(folder_name) ? folder_name : quoted(folder_name);
		return fault{shown + " is a path, not a folder name",
		    name_advice_start + own_name(folder_name)};
	}
	std::size_t bad = folder_name.find_first_of(not_in_folder_names);
	if (bad != std::string::npos)
		return name_fault("the folder name holds " + quoted(std::string(1, folder_name[bad])) +
		    ", which no Windows folder name can hold");
	// The limit is for the whole name with its slashes, not for each part.
	if (utf16_length(text) > longest_folder_name)
		return folder_name_too_long();
	// This and the next two tests rule out empty parts before the loop below cuts the name at each
	// "/".
	if (folder_name.front() == '/')
		return name_fault("the folder name begins with \"/\"");
	if (folder_name.back() == '/')
		return name_fault("the folder name ends with \"/\"");
	if (folder_name.find("//") != std::string::npos)
		return name_fault("the folder name holds \"//\"");
	bool one_part = folder_name.find('/') == std::string::npos;
	// For cars/red the parts run from 0 to 4 and from 5 to 8; then from is 9, past the size of 8,
	// and the loop ends.
	for (std::size_t from = 0; from <= folder_name.size();) {
		std::size_t to = folder_name.find('/', from);
		if (to == std::string::npos)
			to = folder_name.size();
		std::string part = folder_name.substr(from, to - from);
		std::string what = part_fault(part);
		if (!what.empty())
			return name_fault((one_part ? std::string("the folder name ") :
			    "the part " + quoted(part) + " of the folder name ") + what);
		from = to + 1;
	}
	return std::nullopt;
}

void list_checker::fail_at(const std::string &what, std::uint64_t line,
    const std::string &advice)
{
	// The first fault stays and later calls change nothing, so a caller may run on for a few steps
	// before anyone looks at fault_.
	if (fault_)
		return;
	// The line stands where "@" does, or at the end.
	std::string place = "on line " + std::to_string(line);
	std::size_t at = what.find('@');
	fault_ = fault{at == std::string::npos ? what + " " + place :
	    what.substr(0, at) + place + what.substr(at + 1), advice};
}

// For faults at the character being read. Those about a tag as a whole go to fail_at with
// token_line_, the line of its "<".
void list_checker::fail(const std::string &what, const std::string &advice)
{
	fail_at(what, line_, advice);
}

// A block may be cut anywhere, even inside a tag or a UTF-8 sequence. Once there is a fault, or
// unsure_ is set, further bytes change nothing in the verdict.
void list_checker::feed(const char *bytes, std::size_t n)
{
	const unsigned char *p = reinterpret_cast<const unsigned char *>(bytes);
	const unsigned char *end = p + n;
	// The first four bytes wait in start_ until they tell the encoding; decide_encoding then sends
	// them through take_byte.
	while (state_ == at::encoding && p < end)
		take_encoding_byte(*p++);
	while (p < end && !fault_ && !unsure_) {
		// In the middle of a UTF-8 sequence the next byte has to go to take_byte, which completes
		// or refuses the character.
		if (state_ == at::text && needed_ == 0) {
			p = skip_text(p, end);
			if (p == end)
				break;
		}
		// Takes the byte that skip_text stopped at, so every turn moves on.
		take_byte(*p++);
	}
}

// The common run of text, and the common tags, <Name> and </Name>,
// without the state machine where they are whole in the block.
const unsigned char *list_checker::skip_text(const unsigned char *p, const unsigned char *end)
{
	// Tells whether this call has skipped anything: only then is p[-1] a byte of this block to
	// look back at, and before that last_byte_ holds it.
	const unsigned char *from = p;
	while ((p = plain_run(p, end)) < end) {
		if (*p == '\n') {
			// Entry lines one after another, each ending where the next
			// begins.
			const unsigned char *after;
			do {
				line_++;
				if ((p > from ? p[-1] : last_byte_) != '\r')
					bare_line_feeds_++;
				p++;
				// With deepest_nesting elements open, the entry's own would be one too many, so it
				// is left for open_element to report.
				after = open_.size() < deepest_nesting ? entry_line(p, end) : nullptr;
				if (after != nullptr) {
					p = after;
					// The entry's element was open for a moment without going into open_;
					// take_over needs deepest_ to count it.
					deepest_ = std::max(deepest_, open_.size() + 1);
				}
			} while (after != nullptr && p < end && *p == '\n');
			continue;
		}
		if (*p != '<')
			break;
		const unsigned char *q = p + 1;
		bool closing = q < end && *q == '/';
		q += closing;
		const unsigned char *name = q;
		if (q >= end || !ascii_name.starts[*q])
			break;
		while (++q < end && ascii_name.is[*q])
			;
		// A tag that the block cuts off, or that has attributes or spaces, ends here with p still
		// at its "<", and the state machine reads it from there.
		if (q >= end || *q != '>')
			break;
		std::size_t length = static_cast<std::size_t>(q - name);
		// An element within the depth limit leaves the open elements as
		// they were; but for Paths, whose closing counts.
		bool paths = length == 5 && std::memcmp(name, "Paths", 5) == 0;
		if (!closing && !paths && open_.size() < deepest_nesting) {
			if (const unsigned char *after = simple_element(p, end, length)) {
				p = after;
				deepest_ = std::max(deepest_, open_.size() + 1);
				continue;
			}
		}
		// open_element and close_element work from name_ and token_line_, which the state machine
		// would have set on its way through the tag.
		name_.assign(reinterpret_cast<const char *>(name), length);
		token_line_ = line_;
		if (closing)
			close_element();
		else
			open_element();
		// Returning end also ends the loop in feed.
		if (fault_ || unsure_)
			return end;
		p = q + 1;
	}
	// Where nothing was skipped brackets_ has to stay: with "]]>" this is called again before the
	// ">" and must not lose the two brackets.
	if (p > from) {
		brackets_ = 0;
		last_byte_ = p[-1];
	}
	return p;
}

// The first bytes tell a file that an editor saved in UTF-16 or UTF-32.
void list_checker::take_encoding_byte(unsigned char b)
{
	start_ += static_cast<char>(b);
	// Four bytes are as many as the longest pattern in saved_encoding has.
	if (start_.size() == 4)
		decide_encoding();
}

// What the first bytes tell, or all there are of a shorter list.
void list_checker::decide_encoding()
{
	if (const char *encoding = saved_encoding(start_, false)) {
		fault_ = fault{std::string("is saved in ") + encoding, utf8_advice};
		return;
	}
	// Set before the bytes are replayed, as take_byte goes by state_.
	state_ = at::top;
	// The UTF-8 mark is dropped, so a declaration right after it still counts as standing at the
	// start.
	std::size_t mark = start_.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
	for (std::size_t i = mark; i < start_.size() && !fault_; i++)
		take_byte(static_cast<unsigned char>(start_[i]));
}

void list_checker::take_byte(unsigned char b)
{
	// needed_ is how many bytes the sequence still lacks. For E2 82 AC, E2 sets needed_ to 2 and
	// code_ to 2, 82 makes code_ 0x82, and AC makes it 0x20AC.
	if (needed_ > 0) {
		if ((b & 0xC0) != 0x80) {
			fail("holds the byte " + hex_byte(sequence_[0]) + " @, which is not UTF-8", utf8_advice);
			return;
		}
		sequence_[sequence_length_++] = b;
		code_ = code_ << 6 | (b & 0x3F);
		last_byte_ = b;
		if (--needed_ > 0)
			return;
		// least_ refuses a character spelled in more bytes than it needs: E0 80 AF gives 0x2F,
		// below the 0x800 where three bytes begin.
		if (code_ < least_ || code_ > 0x10FFFF || (code_ >= 0xD800 && code_ <= 0xDFFF)) {
			fail("holds the byte " + hex_byte(sequence_[0]) + " @, which is not UTF-8", utf8_advice);
			return;
		}
		take(code_);
		return;
	}
	// The raw bytes are kept for append_character and for naming the first one in a fault.
	sequence_[0] = b;
	sequence_length_ = 1;
	if (b < 0x80) {
		take(b);
		// Counted after the LF is taken, so a fault at a line end names the line it ends.
		// last_byte_ still has to be the byte before the LF here.
		if (b == '\n') {
			line_++;
			if (last_byte_ != '\r')
				bare_line_feeds_++;
		}
		last_byte_ = b;
		return;
	}
	last_byte_ = b;
	// C0 and C1 could only begin spellings that are too long, and F5 to FF would go past 0x10FFFF.
	// They end in the last branch, as does a byte from 0x80 to 0xBF with no sequence to continue.
	if (b >= 0xC2 && b <= 0xDF)
		needed_ = 1, code_ = b & 0x1F, least_ = 0x80;
	else if (b >= 0xE0 && b <= 0xEF)
		needed_ = 2, code_ = b & 0x0F, least_ = 0x800;
	else if (b >= 0xF0 && b <= 0xF4)
		needed_ = 3, code_ = b & 0x07, least_ = 0x10000;
	else
		fail("holds the byte " + hex_byte(b) + " @, which is not UTF-8", utf8_advice);
}

// One character, in whatever the list is in the middle of.
void list_checker::take(std::uint32_t c)
{
	// Tested ahead of the states, so it holds inside comments, CDATA and names as well.
	if (!is_xml_char(c)) {
		if (c < 0x20)
			fail("holds " + control_character(static_cast<unsigned char>(c)) +
			    " @, which XML does not allow", "delete it");
		else
			fail("holds the character " + code_point(c) + " @, which XML does not allow",
			    "delete it");
		return;
	}
	switch (state_) {
	case at::top:
	case at::text:
		in_content(c);
		break;
	case at::lt: case at::start_name: case at::in_tag: case at::tag_space:
	case at::empty_close: case at::attr_name: case at::attr_eq: case at::attr_quote:
	case at::attr_value: case at::end_name: case at::end_space:
		in_tag(c);
		break;
	case at::ref_start: case at::ref_name: case at::char_ref_start: case at::char_ref_digits:
		in_reference(c);
		break;
	default:
		in_markup(c);
		break;
	}
	// Cleared only now, because in_content reads it to learn whether a "<" is the very first
	// character.
	at_document_start_ = false;
}

void list_checker::in_content(std::uint32_t c)
{
	if (c == '<') {
		// White space alone does not set this, so finish calls such a list empty.
		seen_anything_ = true;
		brackets_ = 0;
		// Kept for faults found later in the markup, whose "<" may stand lines above.
		token_line_ = line_;
		token_at_start_ = at_document_start_;
		state_ = at::lt;
		return;
	}
	if (state_ == at::top) {
		if (!is_space(c))
			fail("holds text before <SMandatoryPacksData>", list_advice);
		return;
	}
	if (c == '&') {
		start_reference(at::text);
	} else if (c == ']') {
		brackets_++;
	} else {
		// Two or more, so "]]]>" is caught as well. In "] ]>" the space has set the count back.
		if (c == '>' && brackets_ >= 2)
			fail("holds \"]]>\" @, which XML does not allow in text", "write its > as &gt;");
		brackets_ = 0;
	}
}

// Adds the bytes as they came, so names stay UTF-8 without being encoded again. The limit counts
// bytes, not characters.
void list_checker::append_character(std::string &to)
{
	to.append(reinterpret_cast<const char *>(sequence_), sequence_length_);
	if (to.size() > longest_name)
		fail_at("holds a tag @ with a name longer than " + std::to_string(longest_name) +
		    " bytes", token_line_, "correct that tag or delete it");
}

void list_checker::bad_in_tag(std::uint32_t c)
{
	std::string shown = c < 0x80 ? quoted(std::string(1, static_cast<char>(c))) :
	    code_point(c);
	fail_at("holds " + shown + " in the tag", token_line_, "correct that tag or delete it");
}

// Gathers a tag piece by piece. Nothing is opened or closed before its ">" is reached.
void list_checker::in_tag(std::uint32_t c)
{
	switch (state_) {
	case at::lt:
		if (c == '/') {
			name_.clear();
			state_ = at::end_name;
		} else if (c == '!') {
			state_ = at::bang;
		} else if (c == '?') {
			name_.clear();
			state_ = at::pi_target;
		} else if (is_name_start(c)) {
			name_.clear();
			append_character(name_);
			// Emptied for each tag, as end_attribute_name looks for repeats within one tag only.
			attributes_.clear();
			state_ = at::start_name;
		} else {
			fail_at("holds a \"<\" @ that starts no tag", token_line_, "write it as &lt;");
		}
		break;
	case at::start_name:
	case at::attr_name: {
		// Both states gather a name but differ in what may end it: white space or "=" for an
		// attribute, white space, ">" or "/" for an element.
		std::string &name = state_ == at::start_name ? name_ : attribute_;
		if (is_name_char(c)) {
			append_character(name);
		} else if (state_ == at::attr_name && (is_space(c) || c == '=')) {
			end_attribute_name();
			state_ = c == '=' ? at::attr_quote : at::attr_eq;
		} else if (state_ == at::attr_name) {
			fail("holds the attribute " + attribute_ + " without a value",
			    "give it a value in quotes, as " + attribute_ + "=\"...\", or delete it");
		} else if (is_space(c)) {
			state_ = at::tag_space;
		} else if (c == '>') {
			open_element();
		} else if (c == '/') {
			state_ = at::empty_close;
		} else {
			bad_in_tag(c);
		}
		break;
	}
	case at::in_tag:
	case at::tag_space:
		if (is_space(c)) {
			state_ = at::tag_space;
		} else if (c == '>') {
			open_element();
		} else if (c == '/') {
			// Only after white space: a closing quote leads to in_tag, so a="1"b="2" is refused at
			// the b.
			state_ = at::empty_close;
		} else if (state_ == at::tag_space && is_name_start(c)) {
			attribute_.clear();
			append_character(attribute_);
			state_ = at::attr_name;
		} else {
			bad_in_tag(c);
		}
		break;
	case at::empty_close:
		if (c != '>') {
			bad_in_tag(c);
			break;
		}
		// Opens and closes at once, so an empty Paths element counts as a Paths that was closed.
		open_element();
		// After a fault nothing was pushed, and closing would look at the wrong element.
		if (!fault_)
			close_element();
		break;
	case at::attr_eq:
		if (c == '=')
			state_ = at::attr_quote;
		else if (!is_space(c))
			fail("holds the attribute " + attribute_ + " without a value",
			    "give it a value in quotes, as " + attribute_ + "=\"...\", or delete it");
		break;
	case at::attr_quote:
		if (c == '"' || c == '\'') {
			quote_ = static_cast<char>(c);
			state_ = at::attr_value;
		} else if (!is_space(c)) {
			fail("holds the attribute " + attribute_ + " without quotes",
			    "put its value in quotes");
		}
		break;
	// Only the quote that began the value ends it; the other kind, ">" and line ends are ordinary
	// here.
	case at::attr_value:
		if (c == static_cast<unsigned char>(quote_))
			state_ = at::in_tag;
		else if (c == '<')
			fail("holds \"<\" in an attribute value", "write it as &lt;");
		else if (c == '&')
			start_reference(at::attr_value);
		break;
	case at::end_name:
		if (name_.empty() && !is_name_start(c))
			fail_at("holds a \"</\" @ that starts no closing tag", token_line_,
			    "write its < as &lt;");
		else if (is_name_char(c))
			append_character(name_);
		else if (is_space(c))
			state_ = at::end_space;
		else if (c == '>')
			close_element();
		else
			bad_in_tag(c);
		break;
	case at::end_space:
		if (c == '>')
			close_element();
		else if (!is_space(c))
			bad_in_tag(c);
		break;
	default:
		break;
	}
}

void list_checker::end_attribute_name()
{
	// Compares exact spellings, so A and a are two attributes.
	for (const std::string &seen : attributes_)
		if (seen == attribute_) {
			fail("holds the attribute " + attribute_ + " twice in one tag",
			    "delete one of them");
			return;
		}
	attributes_.push_back(attribute_);
}

void list_checker::open_element()
{
	// Tests the first element only. A continuation starts with root_seen_ set, as its root stands
	// in the part before.
	if (!root_seen_ && name_ != "SMandatoryPacksData") {
		fail_at("begins with <" + name_ + "> @, not with <SMandatoryPacksData>", token_line_,
		    list_advice);
		return;
	}
	// 256 elements may be open; the 257th is refused.
	if (open_.size() >= deepest_nesting) {
		fail_at("nests elements @ more than " + std::to_string(deepest_nesting) + " deep",
		    token_line_, "correct its tags");
		return;
	}
	root_seen_ = true;
	// names_ holds the open names end to end, so the offset is taken before the name is added.
	// With the root's 19 bytes in it, Paths is stored at 19 with length 5.
	open_.push_back({names_.size(), name_.size(), token_line_});
	names_ += name_;
	deepest_ = std::max(deepest_, open_.size());
	state_ = at::text;
}

void list_checker::close_element()
{
	// The element was opened in the part before, which a continuation knows nothing of. It gives
	// up without a fault, and take_over then refuses it.
	if (open_.empty() && continuation_) {
		unsure_ = true;
		return;
	}
	if (open_.empty()) {
		fail_at("holds </" + name_ + "> @, which closes nothing", token_line_, "delete it");
		return;
	}
	const element &top = open_.back();
	// Looks into names_ without copying, so it has to be done with before the resize below.
	std::string_view open_name(names_.data() + top.name_at, top.name_length);
	if (open_name != name_) {
		std::string opened(open_name);
		fail_at("closes <" + opened + ">, opened on line " + std::to_string(top.line) +
		    ", with </" + name_ + ">", token_line_,
		    "make that tag </" + opened + "> or delete it");
		return;
	}
	// Drops the closed name. It has to come before pop_back, which ends top.
	names_.resize(top.name_at);
	open_.pop_back();
	// The root may not close, so after it has opened open_ is not empty again without a fault;
	// in_markup relies on that.
	if (open_.empty() && !continuation_) {
		fail_at("closes <SMandatoryPacksData> @, before the end of the list", token_line_,
		    closing_advice);
		return;
	}
	// A continuation's elements stand one deeper than its own count.
	if (open_.size() == (continuation_ ? 0 : 1) && name_ == "Paths")
		paths_closed_line_ = token_line_;
	state_ = at::text;
}

void list_checker::in_markup(std::uint32_t c)
{
	// Where a comment or processing instruction leads back to. Outside a continuation, no open
	// element means that the root is still to come.
	at after = open_.empty() && !continuation_ ? at::top : at::text;
	switch (state_) {
	case at::bang:
		// What still has to follow the character just read: one more "-" for a comment, "CDATA["
		// after "[", "OCTYPE" after "D".
		word_ = c == '-' ? "-" : c == '[' ? "CDATA[" : c == 'D' ? "OCTYPE" : "";
		word_at_ = 0;
		if (word_.empty())
			fail_at("holds a \"<!\" @ that starts no comment", token_line_, "write its < as &lt;");
		else if (c == '[' && open_.empty() && !continuation_)
			fail_at("holds a CDATA section @ outside the elements", token_line_, "delete it");
		state_ = at::bang_word;
		break;
	case at::bang_word:
		if (c != static_cast<unsigned char>(word_[word_at_])) {
			fail_at("holds a \"<!\" @ that starts no comment", token_line_, "write its < as &lt;");
		} else if (++word_at_ == word_.size()) {
			// Refused by its opening word alone, so no list can define entities, and in_reference
			// needs only the five that XML has.
			if (word_ == "OCTYPE")
				fail_at("holds a DOCTYPE @, which a pack list does not have", token_line_,
				    "delete it");
			state_ = word_ == "-" ? at::comment : at::cdata;
		}
		break;
	case at::comment:
		if (c == '-')
			state_ = at::comment_dash;
		break;
	case at::comment_dash:
		state_ = c == '-' ? at::comment_dashes : at::comment;
		break;
	case at::comment_dashes:
		// Only ">" may follow two dashes, so "--->" is refused as well.
		if (c == '>')
			state_ = after;
		else
			fail("holds \"--\" inside a comment", "delete it, or end the comment with -->");
		break;
	case at::cdata:
		if (c == ']')
			state_ = at::cdata_bracket;
		break;
	case at::cdata_bracket:
		state_ = c == ']' ? at::cdata_brackets : at::cdata;
		break;
	case at::cdata_brackets:
		// A further "]" keeps this state, so "]]]>" ends the section too.
		if (c == '>')
			state_ = at::text;
		else if (c != ']')
			state_ = at::cdata;
		break;
	case at::pi_target:
		if (name_.empty() && !is_name_start(c)) {
			fail_at("holds a \"<?\" @ that starts no processing instruction", token_line_,
			    "write its < as &lt;");
		} else if (is_name_char(c)) {
			append_character(name_);
		} else if (is_space(c) || c == '?') {
			end_pi_target();
			// The character that ended the name already counts: a "?" may be the one before ">",
			// and a declaration keeps the space at the front of word_, where end_declaration looks
			// for it.
			if (c == '?' && state_ == at::pi_body)
				state_ = at::pi_question;
			else if (state_ == at::declaration)
				word_ += static_cast<char>(c);
		} else {
			bad_in_tag(c);
		}
		break;
	case at::pi_body:
		if (c == '?')
			state_ = at::pi_question;
		break;
	case at::pi_question:
		state_ = c == '>' ? after : c == '?' ? at::pi_question : at::pi_body;
		break;
	case at::declaration:
		// The first "?>" ends it, even within quotes. The "?" comes off, as declaration_reader has
		// no piece for it.
		if (c == '>' && !word_.empty() && word_.back() == '?') {
			word_.pop_back();
			end_declaration();
			break;
		}
		word_.append(reinterpret_cast<const char *>(sequence_), sequence_length_);
		if (word_.size() > longest_declaration)
			fail_at("holds an XML declaration @ that does not end", token_line_,
			    "end it with ?>");
		break;
	default:
		break;
	}
}

void list_checker::end_pi_target()
{
	// Only xml in lower case at the very first character begins a declaration; other spellings and
	// places are refused. A longer target such as xml-stylesheet is an ordinary instruction.
	if (name_ == "xml" && token_at_start_) {
		word_.clear();
		state_ = at::declaration;
	} else if (equal_ignoring_case(name_, "xml")) {
		fail_at("holds an XML declaration @ that is not at its start", token_line_,
		    "delete it, or move it to the very start");
	} else {
		state_ = at::pi_body;
	}
}

void list_checker::end_declaration()
{
	const std::string shape = "make it <?xml version=\"1.0\" encoding=\"UTF-8\"?>";
	declaration_reader r{word_};
	std::string version, encoding, standalone;
	bool ok = r.space() && r.word("version") && r.value(version) && is_version(version);
	// Remembers whether white space came before the next piece. Without it the next word is not
	// tried, r.at stops short of the end, and the test below refuses the declaration.
	bool spaced = ok && r.space();
	if (ok && spaced && r.word("encoding")) {
		ok = r.value(encoding) && is_encoding_name(encoding);
		spaced = ok && r.space();
	}
	if (ok && spaced && r.word("standalone")) {
		ok = r.value(standalone) && (standalone == "yes" || standalone == "no");
		r.space();
	}
	// Anything left over is a fault, such as an encoding that comes after standalone.
	if (!ok || r.at != word_.size()) {
		fail_at("holds an XML declaration @ that is not well-formed", token_line_, shape);
		return;
	}
	// Naming no encoding is accepted, as XML then takes UTF-8.
	if (!encoding.empty() && !equal_ignoring_case(encoding, "utf-8") &&
	    !equal_ignoring_case(encoding, "utf8")) {
		fail_at("names the encoding " + encoding + " in its XML declaration", token_line_,
		    "install writes UTF-8: save it as UTF-8, with encoding=\"UTF-8\" there");
		return;
	}
	state_ = at::top;
}

void list_checker::start_reference(at back)
{
	// Text or an attribute value, to go on there after the ";".
	back_ = back;
	// A reference parts the brackets around it, so "]&amp;]>" holds no "]]>".
	brackets_ = 0;
	state_ = at::ref_start;
}

void list_checker::in_reference(std::uint32_t c)
{
	const char loose[] = "write it as &amp;";
	switch (state_) {
	case at::ref_start:
		if (c == '#') {
			state_ = at::char_ref_start;
		} else if (is_name_start(c)) {
			reference_.clear();
			append_character(reference_);
			state_ = at::ref_name;
		} else {
			fail("holds an \"&\" @ that starts no reference", loose);
		}
		break;
	case at::ref_name:
		if (is_name_char(c)) {
			append_character(reference_);
		} else if (c == ';') {
			for (const char *known : {"lt", "gt", "amp", "apos", "quot"})
				if (reference_ == known) {
					state_ = back_;
					return;
				}
			fail("holds &" + reference_ + "; @, an entity that XML does not define",
			    "write its \"&\" as &amp;");
		} else {
			fail("holds an \"&\" @ that starts no reference", loose);
		}
		break;
	case at::char_ref_start:
		// What is not "x" is handed on as the first decimal digit. A capital X therefore fails
		// there, as XML wants it small.
		char_ref_ = 0;
		digits_ = 0;
		hex_ = c == 'x';
		state_ = at::char_ref_digits;
		if (!hex_)
			in_reference(c);
		break;
	case at::char_ref_digits: {
		int digit = c >= '0' && c <= '9' ? static_cast<int>(c - '0') :
		    hex_ && c >= 'a' && c <= 'f' ? static_cast<int>(c - 'a' + 10) :
		    hex_ && c >= 'A' && c <= 'F' ? static_cast<int>(c - 'A' + 10) : -1;
		if (digit >= 0) {
			char_ref_ = char_ref_ * (hex_ ? 16 : 10) + static_cast<std::uint32_t>(digit);
			// Held just past the last character, so that more digits cannot overflow 32 bits and
			// come round to an allowed value; 0x110000 times 16 plus 15 still fits.
			if (char_ref_ > 0x10FFFF)
				char_ref_ = 0x110000;
			digits_++;
		} else if (c == ';' && digits_ > 0) {
			// Digits can name a surrogate, which is_xml_char lets pass, so it is refused here.
			if (!is_xml_char(char_ref_) || (char_ref_ >= 0xD800 && char_ref_ <= 0xDFFF))
				fail("holds a character reference @ to a character that XML does not allow",
				    "delete it");
			state_ = back_;
		} else {
			fail("holds an \"&#\" @ that starts no character reference",
			    "write its \"&\" as &amp;");
		}
		break;
	}
	default:
		break;
	}
}

// Makes a checker for a part that begins at the start of a line in element text, with the elements
// around it unknown.
list_checker list_checker::continuation()
{
	list_checker rest;
	rest.continuation_ = true;
	rest.state_ = at::text;
	rest.last_byte_ = '\n';
	rest.root_seen_ = true;
	rest.seen_anything_ = true;
	rest.at_document_start_ = false;
	// Room taken here, so that the thread that reads the rest of a list
	// as it commonly is needs no memory of its own.
	rest.names_.reserve(256);
	rest.open_.reserve(32);
	rest.name_.reserve(64);
	return rest;
}

// Goes on as if the bytes rest has read had been fed here. A refusal changes neither checker.
bool list_checker::take_over(list_checker &&rest)
{
	// Confirms what continuation() assumed: element text, no half character, no "]" just before,
	// the start of a line. The depths add up, so 250 open here and 7 in rest are too many.
	if (fault_ || unsure_ || rest.fault_ || rest.unsure_ || state_ != at::text ||
	    needed_ != 0 || brackets_ != 0 || last_byte_ != '\n' ||
	    open_.size() + rest.deepest_ > deepest_nesting)
		return false;
	const std::uint64_t shift = line_ - 1;
	// A Paths closed in rest counts only directly under the root, so only while the root alone is
	// open here. Tested before open_ grows.
	if (rest.paths_closed_line_ != 0 && open_.size() == 1)
		paths_closed_line_ = rest.paths_closed_line_ + shift;
	// The offsets build on names_ as it is, so the names of rest are added after this loop.
	for (const element &e : rest.open_)
		open_.push_back({names_.size() + e.name_at, e.name_length, e.line + shift});
	names_ += rest.names_;
	deepest_ = std::max(deepest_, open_.size());
	// From here on the state is that of rest, so feed can go on in the middle of a tag or a
	// character.
	state_ = rest.state_;
	back_ = rest.back_;
	line_ = rest.line_ + shift;
	bare_line_feeds_ += rest.bare_line_feeds_;
	last_byte_ = rest.last_byte_;
	code_ = rest.code_;
	least_ = rest.least_;
	needed_ = rest.needed_;
	std::copy(rest.sequence_, rest.sequence_ + 4, sequence_);
	sequence_length_ = rest.sequence_length_;
	name_ = std::move(rest.name_);
	attribute_ = std::move(rest.attribute_);
	reference_ = std::move(rest.reference_);
	word_ = std::move(rest.word_);
	word_at_ = rest.word_at_;
	attributes_ = std::move(rest.attributes_);
	quote_ = rest.quote_;
	brackets_ = rest.brackets_;
	char_ref_ = rest.char_ref_;
	hex_ = rest.hex_;
	digits_ = rest.digits_;
	token_line_ = rest.token_line_ + shift;
	token_at_start_ = false;
	return true;
}

// Call it once the last block is in: what is unfinished now is a fault.
maybe_fault list_checker::finish()
{
	// A list shorter than four bytes is still waiting here for its encoding to be decided.
	if (state_ == at::encoding && !fault_)
		decide_encoding();
	if (fault_)
		return fault_;
	if (!seen_anything_)
		return fault{"is empty", list_advice};
	if (needed_ > 0) {
		fail("holds the byte " + hex_byte(sequence_[0]) + " @, which is not UTF-8", utf8_advice);
		return fault_;
	}
	// In every state but top and text something was left open, and the fault names the line it
	// began on, except for a reference.
	switch (state_) {
	case at::top:
		return fault{"does not begin with <SMandatoryPacksData> and <Paths>", list_advice};
	case at::text:
		break;
	case at::comment: case at::comment_dash: case at::comment_dashes:
		fail_at("leaves open the comment that begins", token_line_, "end it with -->");
		return fault_;
	case at::cdata: case at::cdata_bracket: case at::cdata_brackets:
		fail_at("leaves open the CDATA section that begins", token_line_, "end it with ]]>");
		return fault_;
	case at::pi_target: case at::pi_body: case at::pi_question: case at::declaration:
		fail_at("leaves open the processing instruction that begins", token_line_,
		    "end it with ?>");
		return fault_;
	case at::ref_start: case at::ref_name: case at::char_ref_start: case at::char_ref_digits:
		fail("ends in the middle of a reference", "end it with ; or write its \"&\" as &amp;");
		return fault_;
	default:
		fail_at("ends inside the tag that begins", token_line_, "finish that tag or delete it");
		return fault_;
	}
	auto name_of = [&](const element &e) {
		return std::string(names_, e.name_at, e.name_length);
	};
	// In the text of a whole list the root is open, so open_ holds at least one element. That does
	// not hold for a checker from continuation(), so finish is not for those.
	if (open_.size() == 1) {
		if (paths_closed_line_ == 0)
			return fault{"does not begin with <SMandatoryPacksData> and <Paths>", list_advice};
		fail_at("closes <Paths> @, before the end of the list", paths_closed_line_,
		    "delete what closes it there, install closes it itself");
		return fault_;
	}
	const element *stray = nullptr;
	// The list has to end with just the root and Paths open. Where the second is another element,
	// that one is named; otherwise the innermost, as it has to be closed first.
	if (name_of(open_[1]) != "Paths")
		stray = &open_[1];
	else if (open_.size() > 2)
		stray = &open_.back();
	if (stray != nullptr) {
		std::string name = name_of(*stray);
		fail_at("leaves open the <" + name + "> that begins", stray->line,
		    "close it with </" + name + "> or delete it");
		return fault_;
	}
	return std::nullopt;
}
