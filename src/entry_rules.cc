#include "entry_rules.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "unicode_tables.h"
#include "utf8.h"
#include "xml_text.h"

namespace {

const char name_advice_start[] = "start install again and type the folder's own name, for example ";
// What no Windows folder name can hold, beyond control characters.
const char not_in_folder_names[] = "\\:*?\"<>|";

std::size_t utf16_length(const std::vector<std::uint32_t> &text)
{
	std::size_t n = 0;
	for (std::uint32_t c : text)
		n += c >= 0x10000 ? 2 : 1;
	return n;
}

// A folder dragged into a window or terminal types its path in quotes,
// single or double, and a terminal a space after them.
std::string without_trailing_spaces(const std::string &name)
{
	return name.substr(0, name.find_last_not_of(' ') + 1);
}

bool is_quoted(const std::string &name)
{
	const std::string text = without_trailing_spaces(name);
	return text.size() >= 2 && (text.front() == '"' || text.front() == '\'') &&
	    text.back() == text.front();
}

std::string unquoted(const std::string &name)
{
	const std::string text = without_trailing_spaces(name);
	return is_quoted(name) ? text.substr(1, text.size() - 2) : name;
}

// A folder dragged into the window types its whole path, often in quotes;
// a path from a terminal begins with "/" or "~" and has a folder in it.
bool looks_like_path(const std::string &name)
{
	bool drive = name.size() >= 2 && name[1] == ':' &&
	    ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'));
	bool from_root = (name[0] == '/' && name.find_first_not_of('/') != std::string::npos) ||
	    (name[0] == '~' && name.find('/') != std::string::npos);
	return drive || from_root || is_quoted(name) || name.find('\\') != std::string::npos;
}

bool ends_with_rpf(const std::string &part)
{
	return part.size() > 4 && equal_ignoring_case(std::string_view(part).substr(part.size() - 4), ".rpf");
}

// The folder's own name in a typed path: its last part, or the folder
// above a pack's archive; mypack where that is no name the tool takes.
std::string own_name(const std::string &path)
{
	std::string name = unquoted(path);
	for (int part = 0; part < 2; part++) {
		while (!name.empty() && (name.back() == '\\' || name.back() == '/'))
			name.pop_back();
		std::size_t cut = name.find_last_of("\\/:");
		std::string last = cut == std::string::npos ? name : name.substr(cut + 1);
		if (!ends_with_rpf(last) || cut == std::string::npos) {
			name = last;
			break;
		}
		name = name.substr(0, cut);
	}
	if (check_folder_name(name))
		return "mypack";
	return name;
}

// Windows keeps these names for devices, with or without an ending: the
// ports numbered by a digit or by a superscript one, two or three too.
bool is_device_name(const std::string &part)
{
	std::string stem = part.substr(0, part.find('.'));
	for (const char *device : {"con", "prn", "aux", "nul", "conin$", "conout$"})
		if (equal_ignoring_case(stem, device))
			return true;
	const std::string_view number = std::string_view(stem).substr(std::min<std::size_t>(3, stem.size()));
	const bool numbered = (number.size() == 1 && number[0] >= '1' && number[0] <= '9') ||
	    number == "\xc2\xb9" || number == "\xc2\xb2" || number == "\xc2\xb3";
	if (numbered)
		for (const char *device : {"com", "lpt"})
			if (equal_ignoring_case(std::string_view(stem).substr(0, 3), device))
				return true;
	return false;
}

// The characters nobody sees that a name copied from a web page or a
// file's properties most often starts or ends in, by their names, and
// whether they look like a space.
struct unseen_name {
	std::uint32_t c;
	const char *name;
	bool space;
};

const unseen_name unseen_names[] = {
	{0x00A0, "a no-break space", true}, {0x00AD, "a soft hyphen", false},
	{0x061C, "an Arabic letter mark", false}, {0x1680, "an ogham space mark", true},
	{0x180E, "a Mongolian vowel separator", false}, {0x2000, "an en quad", true},
	{0x2001, "an em quad", true}, {0x2002, "an en space", true}, {0x2003, "an em space", true},
	{0x2004, "a three-per-em space", true}, {0x2005, "a four-per-em space", true},
	{0x2006, "a six-per-em space", true}, {0x2007, "a figure space", true},
	{0x2008, "a punctuation space", true}, {0x2009, "a thin space", true},
	{0x200A, "a hair space", true}, {0x200B, "a zero-width space", false},
	{0x200C, "a zero-width non-joiner", false}, {0x200D, "a zero-width joiner", false},
	{0x200E, "a left-to-right mark", false}, {0x200F, "a right-to-left mark", false},
	{0x2028, "a line separator", false}, {0x2029, "a paragraph separator", false},
	{0x202A, "a left-to-right embedding", false}, {0x202B, "a right-to-left embedding", false},
	{0x202C, "a pop directional formatting", false}, {0x202D, "a left-to-right override", false},
	{0x202E, "a right-to-left override", false}, {0x202F, "a narrow no-break space", true},
	{0x205F, "a medium mathematical space", true}, {0x2060, "a word joiner", false},
	{0x2066, "a left-to-right isolate", false}, {0x2067, "a right-to-left isolate", false},
	{0x2068, "a first strong isolate", false}, {0x2069, "a pop directional isolate", false},
	{0x3000, "an ideographic space", true}, {0x3164, "a Hangul filler", false},
	{0xFE0F, "a variation selector", false}, {0xFEFF, "a zero-width no-break space", false},
};

const unseen_name *name_of_unseen(std::uint32_t c)
{
	for (const unseen_name &known : unseen_names)
		if (known.c == c)
			return &known;
	return nullptr;
}

// "a soft hyphen (U+00AD)", or the code point alone.
std::string unseen_shown(std::uint32_t c)
{
	if (const unseen_name *known = name_of_unseen(c))
		return std::string(known->name) + " (" + code_point(c) + ")";
	return code_point(c);
}

bool is_variation_selector(std::uint32_t c)
{
	return (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0xE0100 && c <= 0xE01EF) ||
	    (c >= 0x180B && c <= 0x180D) || c == 0x180F;
}

// A character of a name, and where its bytes are.
struct character {
	std::uint32_t c;
	std::size_t at, length;
};

// The characters of text, which is UTF-8.
std::vector<character> characters_of(std::string_view text)
{
	std::vector<character> characters;
	const unsigned char *p = reinterpret_cast<const unsigned char *>(text.data());
	for (std::size_t at = 0; at < text.size();) {
		std::uint32_t c = 0;
		int n = utf8_decode(p + at, p + text.size(), c);
		const std::size_t length = n > 0 ? static_cast<std::size_t>(n) : 1;
		characters.push_back({c, at, length});
		at += length;
	}
	return characters;
}

bool is_seen(const std::vector<character> &text, std::size_t i);

// Whether the character at i of text is one nobody sees there. A joiner
// between two characters that are seen changes how they join, and a
// variation selector after a character it can modify how that looks.
bool is_unseen(const std::vector<character> &text, std::size_t i)
{
	const std::uint32_t c = text[i].c;
	if (!is_unseen_character(c))
		return false;
	if (c == 0x200C || c == 0x200D)
		return i == 0 || i + 1 == text.size() || !is_seen(text, i - 1) || !is_seen(text, i + 1);
	if (is_variation_selector(c))
		return i == 0 || !takes_variation(text[i - 1].c);
	return true;
}

// Seen, or a variation selector that counts as part of what it follows;
// never a joiner, so that joiners side by side are unseen.
bool is_seen(const std::vector<character> &text, std::size_t i)
{
	const std::uint32_t c = text[i].c;
	if (c == 0x200C || c == 0x200D)
		return false;
	return !is_unseen(text, i);
}

// What keeps one part of a name from naming a folder, or nothing; at_end
// tells a fault of what the part begins or ends in.
std::string part_fault(const std::string &part, bool &at_end)
{
	at_end = false;
	if (part == "." || part == "..")
		return "is " + quoted(part) + ", which names no folder inside dlcpacks";
	if (part.find_first_not_of(" .") == std::string::npos)
		return "is only spaces and dots, which no folder name can be";
	at_end = true;
	const std::vector<character> text = characters_of(part);
	if (is_unseen(text, 0))
		return "begins with " + unseen_shown(text.front().c) + ", a character nobody sees";
	if (is_unseen(text, text.size() - 1))
		return "ends in " + unseen_shown(text.back().c) + ", a character nobody sees";
	if (part.back() == ' ')
		return "ends in a space, which Windows takes off a folder's name";
	if (part.back() == '.')
		return "ends in a dot, which Windows takes off a folder's name";
	at_end = false;
	if (is_device_name(part))
		return "is " + quoted(part) + ", a name Windows keeps for a device";
	return "";
}

// The part without what it must not begin or end in.
std::string trimmed_part(std::string part)
{
	while (!part.empty()) {
		const std::vector<character> text = characters_of(part);
		if (is_unseen(text, 0)) {
			part.erase(0, text.front().length);
			continue;
		}
		const std::uint32_t last = text.back().c;
		if (!is_unseen(text, text.size() - 1) && last != ' ' && last != '.')
			break;
		part.erase(text.back().at);
	}
	return part;
}

// The name the user meant, where a part of the one typed begins or ends
// in what no folder's name can: each part without it, if that is a name
// the tool takes.
std::string meant_name(const std::string &folder_name)
{
	std::string meant;
	for (std::size_t from = 0; from <= folder_name.size();) {
		std::size_t to = std::min(folder_name.find('/', from), folder_name.size());
		if (from > 0)
			meant += '/';
		meant += trimmed_part(folder_name.substr(from, to - from));
		from = to + 1;
	}
	return meant != folder_name && !check_folder_name(meant) ? meant : "mypack";
}

problem name_fault(const std::string &what)
{
	return {what, std::string(name_advice_start) + "mypack"};
}

// The folder's name where what was typed holds it with more around it:
// an entry line, a "dlcpacks:" before it, slashes on either side.
std::string named_inside(std::string name)
{
	name = without_trailing_spaces(name.substr(std::min(name.find_first_not_of(' '), name.size())));
	const std::string opening = "<Item>", closing = "</Item>", place = "dlcpacks:";
	if (name.compare(0, opening.size(), opening) == 0)
		name.erase(0, opening.size());
	if (name.size() >= closing.size() && name.compare(name.size() - closing.size(), closing.size(),
	    closing) == 0)
		name.erase(name.size() - closing.size());
	if (equal_ignoring_case(std::string_view(name).substr(0, place.size()), place))
		name.erase(0, place.size());
	std::size_t from = std::min(name.find_first_not_of('/'), name.size());
	name = name.substr(from, name.find_last_not_of('/') + 1 - from);
	return name;
}


// The hint for a name: hint itself, where that is a name the tool takes.
std::string advised(const std::string &hint)
{
	return name_advice_start + (check_folder_name(hint) ? std::string("mypack") : hint);
}

// The hint for a name that holds more than the folder's name: that name,
// where the name without the rest is one the tool takes (and shorter, so
// that judging it comes to an end).
std::string advised_inside(const std::string &folder_name)
{
	const std::string inside = named_inside(folder_name);
	return inside.size() < folder_name.size() ? advised(inside) : name_advice_start + std::string("mypack");
}

// The name as it looks: each Unicode space a plain one, and the
// characters of no width left out.
std::string as_seen(const std::string &name)
{
	std::string seen;
	const std::vector<character> text = characters_of(name);
	for (std::size_t i = 0; i < text.size(); i++) {
		const unseen_name *known = name_of_unseen(text[i].c);
		if (!is_unseen(text, i))
			seen.append(name, text[i].at, text[i].length);
		else if (known != nullptr && known->space)
			seen += ' ';
	}
	return seen;
}

// A name that is no folder inside dlcpacks though each of its parts
// could be one: a pack's archive, or a path inside the game's folders.
maybe_problem not_a_pack_folder(const std::string &folder_name)
{
	std::vector<std::string> parts;
	for (std::size_t from = 0; from <= folder_name.size();) {
		std::size_t to = std::min(folder_name.find('/', from), folder_name.size());
		parts.push_back(folder_name.substr(from, to - from));
		from = to + 1;
	}
	for (std::size_t k = parts.size(); k-- > 0;) {
		if (!equal_ignoring_case(parts[k], "dlcpacks"))
			continue;
		std::string rest;
		for (std::size_t j = k + 1; j < parts.size(); j++)
			rest += (rest.empty() ? "" : "/") + parts[j];
		return problem{quoted(folder_name) + " is a path inside the game's folders, not a folder "
		    "name", advised(rest)};
	}
	for (std::size_t k = 0; k < parts.size(); k++) {
		if (!ends_with_rpf(parts[k]))
			continue;
		const std::string &part = parts[k];
		const std::string what = quoted(folder_name) + " names a pack's archive (.rpf), not its folder";
		if (k > 0)
			return problem{what, advised(parts[k - 1])};
		// Every pack's archive is dlc.rpf: its name names no folder.
		if (equal_ignoring_case(part, "dlc.rpf"))
			return problem{what, "start install again and type the name of the folder that holds it"};
		return problem{what, advised(part.substr(0, part.size() - 4))};
	}
	return std::nullopt;
}

problem folder_name_too_long()
{
	return name_fault("the folder name is longer than " +
	    std::to_string(longest_folder_name) + " characters");
}

} // namespace

maybe_problem check_entry_template(std::string_view bytes, std::string &separators)
{
	const std::string advice_start = "it should hold the one character / and nothing else: delete ";
	if (const char *encoding = saved_encoding(bytes, true))
		return problem{std::string("is saved in ") + encoding,
		    "save it as UTF-8, holding the one character /"};
	if (starts_with_byte_order_mark(bytes))
		bytes.remove_prefix(byte_order_mark_bytes);
	if (bytes.empty())
		return problem{"is empty", "put the one character / in it"};
	if (bytes.size() > entry_template_limit)
		return problem{"holds more than " + std::to_string(entry_template_limit) +
		    " characters", "it should hold the one character /: put only / in it"};
	for (std::size_t i = 0; i < bytes.size(); i++) {
		unsigned char c = static_cast<unsigned char>(bytes[i]);
		std::string what;
		if (c == '\n' || c == '\r')
			what = "a line end";
		else if (c == ' ')
			what = "a space";
		else if (c == '\t')
			what = "a tab";
		else if (c == '<' || c == '&' || c == '>' || c == '|' || c == '*' || c == '?' ||
		    c == '"' || c == ':')
			what = quoted(std::string(1, static_cast<char>(c)));
		else if (c < 0x20 || c == 0x7F)
			what = control_character(c);
		else if (c >= 0x80)
			what = "the byte " + hex_byte(c) + ", which is not a character of its own";
		if (what.empty())
			continue;
		std::string where = i == 0 ? " at its start" :
		    " after " + quoted(std::string(1, bytes[i - 1]));
		std::string deleted = c >= 0x80 ? "that byte" : what.compare(0, 2, "a ") == 0 ?
		    "the " + what.substr(2) : what.compare(0, 3, "an ") == 0 ? "the " + what.substr(3) :
		    what.compare(0, 4, "the ") == 0 ? what : "the " + what;
		return problem{"holds " + what + where, advice_start + deleted};
	}
	separators.assign(bytes);
	return std::nullopt;
}

maybe_problem folder_name_in_line(std::string &line, bool longer)
{
	if (!longer && !line.empty() && line.back() == '\r')
		line.pop_back();
	// An editor that saved the name in a file may have put a byte order
	// mark before it.
	if (starts_with_byte_order_mark(line))
		line.erase(0, byte_order_mark_bytes);
	if (longer || line.size() > folder_name_limit)
		return folder_name_too_long();
	return check_folder_name(line);
}

maybe_problem check_folder_name(const std::string &folder_name)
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
	for (std::uint32_t c : text)
		if (!is_xml_char(c))
			return name_fault("the folder name holds " + code_point(c) +
			    ", which XML does not allow");
	if (looks_like_path(folder_name)) {
		std::string shown = is_quoted(folder_name) ? without_trailing_spaces(folder_name) :
		    quoted(folder_name);
		return problem{shown + " is a path, not a folder name",
		    name_advice_start + own_name(folder_name)};
	}
	std::size_t bad = folder_name.find_first_of(not_in_folder_names);
	if (bad != std::string::npos)
		return problem{"the folder name holds " + quoted(std::string(1, folder_name[bad])) +
		    ", which no Windows folder name can hold", advised_inside(folder_name)};
	if (utf16_length(text) > longest_folder_name)
		return folder_name_too_long();
	if (folder_name.front() == '/')
		return name_fault("the folder name begins with \"/\"");
	if (folder_name.back() == '/')
		return problem{"the folder name ends with \"/\"", advised_inside(folder_name)};
	if (folder_name.find("//") != std::string::npos)
		return name_fault("the folder name holds \"//\"");
	bool one_part = folder_name.find('/') == std::string::npos;
	for (std::size_t from = 0; from <= folder_name.size();) {
		std::size_t to = folder_name.find('/', from);
		if (to == std::string::npos)
			to = folder_name.size();
		std::string part = folder_name.substr(from, to - from);
		bool at_end;
		std::string what = part_fault(part, at_end);
		if (!what.empty())
			return problem{(one_part ? std::string("the folder name ") :
			    "the part " + quoted(part) + " of the folder name ") + what,
			    name_advice_start + (at_end ? meant_name(folder_name) : "mypack")};
		from = to + 1;
	}
	const std::vector<character> shown = characters_of(folder_name);
	for (std::size_t i = 0; i < shown.size(); i++)
		if (is_unseen(shown, i))
			return problem{"the folder name holds " + unseen_shown(shown[i].c) +
			    ", a character nobody sees", advised(as_seen(folder_name))};
	return not_a_pack_folder(folder_name);
}

std::string_view trimmed_item_text(std::string_view text)
{
	auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
	while (!text.empty() && space(text.front()))
		text.remove_prefix(1);
	while (!text.empty() && space(text.back()))
		text.remove_suffix(1);
	return text;
}

namespace {

const std::string_view pack_place = "dlcpacks:";

// As the tool writes it, at once.
bool names_pack_folder(std::string_view text)
{
	if (text.size() < pack_place.size())
		return false;
	const std::string_view start = text.substr(0, pack_place.size());
	return start == pack_place || equal_ignoring_case(start, pack_place);
}

// The folder an entry names: without dlcpacks: and the slashes around.
std::string_view pack_folder(std::string_view item_text)
{
	std::string_view text = trimmed_item_text(item_text);
	text.remove_prefix(pack_place.size());
	while (!text.empty() && (text.front() == '/' || text.front() == '\\'))
		text.remove_prefix(1);
	while (!text.empty() && (text.back() == '/' || text.back() == '\\'))
		text.remove_suffix(1);
	return text;
}

} // namespace

bool names_game_pack(std::string_view item_text)
{
	const std::string_view text = trimmed_item_text(item_text);
	return !text.empty() && !names_pack_folder(text);
}

bool names_same_pack_folder(std::string_view a, std::string_view b)
{
	if (!names_pack_folder(trimmed_item_text(a)) || !names_pack_folder(trimmed_item_text(b)))
		return false;
	const std::string_view x = pack_folder(a), y = pack_folder(b);
	const unsigned char *p = reinterpret_cast<const unsigned char *>(x.data()), *p_end = p + x.size();
	const unsigned char *q = reinterpret_cast<const unsigned char *>(y.data()), *q_end = q + y.size();
	while (p < p_end && q < q_end) {
		std::uint32_t c = 0, d = 0;
		const int m = utf8_decode(p, p_end, c), n = utf8_decode(q, q_end, d);
		if (m <= 0 || n <= 0 || upper_case(c) != upper_case(d))
			return false;
		p += m;
		q += n;
	}
	return p == p_end && q == q_end;
}

std::string item_key(std::string_view item_text)
{
	const std::string_view text = trimmed_item_text(item_text);
	if (!names_pack_folder(text))
		return std::string(text);
	// Never a game pack's text, which has no NUL.
	std::string key(1, '\0');
	for (const character &c : characters_of(pack_folder(text))) {
		const std::uint32_t upper = upper_case(c.c);
		key.append(reinterpret_cast<const char *>(&upper), sizeof upper);
	}
	return key;
}
