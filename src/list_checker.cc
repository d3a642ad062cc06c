// The working list's reader: a state machine that reads a character at
// a time, and the runs of text and of entry lines that it reads many
// bytes at a time.

#include "list_checker.h"

#include <algorithm>
#include <cstring>

#include "entry_rules.h"
#include "utf8.h"
#include "xml_text.h"

namespace {

// Up to four ASCII bytes that end a run; repeat one to name fewer.
struct stop_bytes {
	char a, b, c, d;
};

// Where the run from p of printable ASCII other than stops ends: at the
// first stop, control character, DEL or byte from 0x80 on, or at end.
inline const unsigned char *ascii_run(const unsigned char *p, const unsigned char *end,
    stop_bytes stops)
{
	while (p < end && *p >= 0x20 && *p < 0x7F && *p != static_cast<unsigned char>(stops.a) &&
	    *p != static_cast<unsigned char>(stops.b) && *p != static_cast<unsigned char>(stops.c) &&
	    *p != static_cast<unsigned char>(stops.d))
		p++;
	return p;
}

const char list_advice[] =
    "put your game's dlclist.xml in it without its two closing lines";
const char utf8_advice[] = "save it as UTF-8";
const char closing_advice[] =
    "delete its closing lines </Paths> and </SMandatoryPacksData>, install adds them itself";
const char tag_advice[] = "correct that tag or delete it";
const char cut_short_advice[] =
    "put your game's whole dlclist.xml in it again, without its two closing lines";
const char root_name[] = "SMandatoryPacksData";

// Adds line to lines, which are in order.
void add_line(std::vector<line_range> &lines, std::uint64_t line)
{
	if (!lines.empty() && line <= lines.back().last + 1)
		lines.back().last = std::max(lines.back().last, line);
	else
		lines.push_back({line, line});
}

// "line 4", "lines 4 and 9", "lines 4 to 6, 120 and 121": lines in order.
std::string numbered_lines(std::vector<line_range> lines)
{
	std::sort(lines.begin(), lines.end(), [](const line_range &a, const line_range &b) {
		return a.first < b.first;
	});
	std::vector<line_range> merged;
	for (const line_range &range : lines) {
		add_line(merged, range.first);
		merged.back().last = std::max(merged.back().last, range.last);
	}
	std::vector<std::string> parts;
	for (const line_range &range : merged) {
		if (range.last - range.first >= 2) {
			parts.push_back(std::to_string(range.first) + " to " + std::to_string(range.last));
		} else {
			for (std::uint64_t line = range.first; line <= range.last; line++)
				parts.push_back(std::to_string(line));
		}
	}
	std::string text = parts.size() == 1 && merged[0].first == merged[0].last ? "line " : "lines ";
	for (std::size_t i = 0; i < parts.size(); i++) {
		if (i > 0)
			text += i + 1 == parts.size() ? " and " : ", ";
		text += parts[i];
	}
	return text;
}

// The rules of a reference, which both readers apply: the entities XML
// defines, a digit's value (-1 where c is none), and the characters a
// reference may name.
bool is_xml_entity(std::string_view name)
{
	return name == "amp" || name == "lt" || name == "gt" || name == "quot" || name == "apos";
}

int digit_value(std::uint32_t c, bool hex)
{
	if (c >= '0' && c <= '9')
		return static_cast<int>(c - '0');
	if (hex && c >= 'a' && c <= 'f')
		return static_cast<int>(c - 'a' + 10);
	if (hex && c >= 'A' && c <= 'F')
		return static_cast<int>(c - 'A' + 10);
	return -1;
}

bool may_be_referred_to(std::uint32_t c)
{
	return is_xml_char(c) && !(c >= 0xD800 && c <= 0xDFFF);
}

// The end of the reference at p, whole before end, to one of XML's own
// entities or to a character XML allows; nothing otherwise.
const unsigned char *reference_end(const unsigned char *p, const unsigned char *end)
{
	const auto left = static_cast<std::size_t>(std::min<std::ptrdiff_t>(end - p, 12));
	std::size_t length = 1;
	while (length < left && p[length] != ';')
		length++;
	if (length == left)
		return nullptr;
	const unsigned char *semicolon = p + length;
	std::string_view name(reinterpret_cast<const char *>(p + 1),
	    static_cast<std::size_t>(semicolon - p - 1));
	if (is_xml_entity(name))
		return semicolon + 1;
	if (name.size() < 2 || name[0] != '#')
		return nullptr;
	bool hex = name[1] == 'x';
	std::uint32_t c = 0;
	std::size_t from = hex ? 2 : 1;
	if (from == name.size())
		return nullptr;
	for (std::size_t i = from; i < name.size(); i++) {
		const int digit = digit_value(static_cast<unsigned char>(name[i]), hex);
		if (digit < 0)
			return nullptr;
		c = c * (hex ? 16 : 10) + static_cast<std::uint32_t>(digit);
	}
	if (c > 0x10FFFF || !may_be_referred_to(c))
		return nullptr;
	return semicolon + 1;
}

// The length of the UTF-8 character at p, before end, where it is one
// that XML allows; 0 where it is not, or not whole.
int character_length(const unsigned char *p, const unsigned char *end)
{
	std::uint32_t c;
	int n = utf8_decode(p, end, c);
	return n > 0 && is_xml_char(c) ? n : 0;
}

// Where the reference at p ends, or the run of characters beyond ASCII
// from p, whole before end, where a line's text may hold it: a reference
// to one of XML's own entities or to a character XML allows, characters
// XML allows. p where it may not.
const unsigned char *line_special_end(const unsigned char *p,
    const unsigned char *end)
{
	if (*p == '&') {
		const unsigned char *after = reference_end(p, end);
		return after != nullptr ? after : p;
	}
	// A run at once, as a name in another script is.
	const unsigned char *after = p;
	for (int n; after < end && *after >= 0x80 && (n = character_length(after, end)) > 0;)
		after += n;
	return after;
}

// Where the run from p of text that one line may hold ends: any
// character XML allows but a control character, "<" and "]", references
// to XML's own entities and to characters. Reads and changes nothing else.
const unsigned char *line_text_end(const unsigned char *p, const unsigned char *end)
{
	for (;;) {
		p = ascii_run(p, end, {'<', '&', ']', '<'});
		if (p == end)
			return p;
		const unsigned char *after = line_special_end(p, end);
		if (after == p)
			return p;
		p = after;
	}
}

} // namespace

bool list_checker::name_text::add(const unsigned char *bytes, int n, bool qualified)
{
	// libxml2 measures a prefixed name by its prefix, its local part and,
	// after a second colon, the rest; one that begins with a colon whole.
	if (qualified && bytes[0] == ':' && colons < 2) {
		if (text.empty()) {
			colons = 2;
		} else {
			colons++;
			part = 0;
			text += ':';
			return true;
		}
	}
	text.append(reinterpret_cast<const char *>(bytes), static_cast<std::size_t>(n));
	part += static_cast<std::size_t>(n);
	return part <= longest_name;
}

// Once a second set of opening lines has begun, or the game's packs
// are listed again, what follows may be its doing: that is told first.
void list_checker::fail(std::uint64_t line, const std::string &what, const std::string &advice,
    const std::string &after_line)
{
	if (!fault_)
		fault_ = twice_.seen() ? opened_twice() : !again_.empty() ? listed_twice() :
		    problem{what, advice, line, after_line};
}

void list_checker::fail_here(const std::string &what, const std::string &advice,
    const std::string &after_line)
{
	fail(line_, what, advice, after_line);
}

void list_checker::not_utf8(unsigned char lead)
{
	fail_here("holds the byte " + hex_byte(lead), utf8_advice, ", which is not UTF-8");
}

void list_checker::feed(const char *bytes, std::size_t n)
{
	const unsigned char *p = reinterpret_cast<const unsigned char *>(bytes);
	const unsigned char *end = p + n;
	block_ = p;
	while (token_.state == reading::encoding && p < end)
		read_encoding_byte(*p++);
	while (p < end && !fault_) {
		if (token_.sequence_length == 0) {
			p = read_fast(p, end);
			if (p == end || fault_)
				break;
		}
		const reading before = token_.state;
		read_at_ = offset_of(p);
		read_byte(*p, byte_before(p));
		p++;
		if (item_depth_ != 0 && in_text_of(before, token_.back) &&
		    in_text_of(token_.state, token_.back))
			add_to_item(p - 1, p);
		// A construct closed here, or the root's tag begun.
		if (token_.state != before && !fault_ &&
		    (token_.state == reading::text || token_.state == reading::top ||
		    before == reading::top)) {
			if (before == reading::top)
				measure(before, read_at_, true);
			else
				measure(before, read_at_ + 1, true);
			// A reference is part of the text it stands in.
			if (before < reading::ref_start)
				markup_end_ = read_at_ + 1;
		}
	}
	// Whatever is still open is at least as long as it is so far.
	if (!fault_)
		measure(token_.state, offset_of(end), false);
	if (!fault_ && token_.state == reading::text)
		measure_text(offset_of(end));
	fed_ += n;
	if (n > 0)
		last_byte_ = end[-1];
}

void list_checker::add_to_item(const unsigned char *from, const unsigned char *to)
{
	const std::size_t kept = longest_item_text + 1;
	const std::size_t room = kept - std::min(item_text_.size(), kept);
	item_text_.append(reinterpret_cast<const char *>(from),
	    std::min(room, static_cast<std::size_t>(to - from)));
}

// An Item is one of the game's packs by what it names, wherever it
// stands: one listed again is told with the lines that list it again,
// and after a second set of opening lines, the lines to delete with it.
// Of a text longer than longest_item_text, only its first bytes are
// there: it is judged a game's pack or not by them, and compared with
// nothing. The game's packs are remembered by their text's hash, as
// attribute names are.
void list_checker::note_item(std::string_view text, std::uint64_t line)
{
	const bool whole = text.size() <= longest_item_text;
	if (watcher_ && whole)
		watcher_(text, line);
	if (!names_game_pack(text))
		return;
	game_packs_ = true;
	if (twice_.seen()) {
		if (twice_.after_packs)
			add_line(twice_.items, line);
		return;
	}
	if (!whole)
		return;
	const std::string_view pack = trimmed_item_text(text);
	const std::uint64_t key = std::hash<std::string_view>{}(pack);
	auto seen = game_items_.find(key);
	if (seen == game_items_.end()) {
		if (game_items_.size() < most_game_items)
			game_items_.emplace(key, game_item{line, false});
		return;
	}
	if (again_lines_++ == 0) {
		again_text_ = pack;
		again_first_ = seen->second.line;
	}
	again_packs_ += !seen->second.again;
	seen->second.again = true;
	add_line(again_, line);
}

problem list_checker::listed_twice() const
{
	const std::string pack = name_shown(again_text_);
	const std::string lines = "lines " + std::to_string(again_first_) + " and " +
	    std::to_string(again_.front().first);
	const std::string again = "delete " + numbered_lines(again_) + ", which list ";
	if (again_packs_ == 1 && again_lines_ == 1)
		return problem{"lists the game's pack " + pack + " twice, on " + lines,
		    "delete line " + std::to_string(again_.front().first)};
	if (again_packs_ == 1)
		return problem{"lists the game's pack " + pack + " more than twice, on " + lines +
		    " first", again + "it again"};
	return problem{"lists " + std::to_string(again_packs_) + " of the game's packs " +
	    (again_lines_ == again_packs_ ? "twice" : "more than once") + ", " + pack + " on " + lines +
	    " first", again + "them again"};
}

// What needs no state machine: runs of text, lines of an Item alone,
// comments, CDATA sections and processing instructions, where they are
// whole in the block.
const unsigned char *list_checker::read_fast(const unsigned char *p, const unsigned char *end)
{
	switch (token_.state) {
	case reading::text:
		return token_.brackets == 0 ? read_text_fast(p, end) : p;
	case reading::comment:
		return skip_plain<'-', '-', '-', false>(p, end);
	case reading::cdata:
		return skip_plain<']', ']', ']', false>(p, end);
	case reading::pi_body:
		return skip_plain<'?', '?', '?', false>(p, end);
	default:
		return p;
	}
}

// Against the limits: the construct of kind, from its first byte to
// offset end, or so far where it is not closed yet.
void list_checker::measure(reading kind, std::uint64_t end, bool closed)
{
	const std::uint64_t bytes = end - token_.at;
	// The markup around a comment's text ("<!--", "-->"), a CDATA
	// section's ("<![CDATA[", "]]>") and after a processing instruction's
	// ("?>"), all but the ">" where it is not closed yet, since the rest
	// of its closing markup may have begun.
	const std::uint64_t comment_markup = closed ? 7 : 6, cdata_markup = closed ? 12 : 11,
	    pi_markup = closed ? 2 : 1;
	const std::string text_limit = std::to_string(longest_text / 1000000) + ",000,000 bytes";
	const std::string look_limit = "9,990,000 bytes";
	const std::string more = ", more than an XML parser reads";
	switch (kind) {
	case reading::top:
		if (end - markup_end_ > longest_look_ahead)
			fail(line_, "holds white space", "delete most of it",
			    " before <SMandatoryPacksData> longer than " + look_limit + more);
		break;
	case reading::comment: case reading::comment_dash: case reading::comment_dashes:
		if (bytes > comment_markup && bytes - comment_markup > longest_text)
			fail(token_.line, "holds a comment", "shorten it or delete it",
			    " longer than " + text_limit + more);
		break;
	case reading::cdata: case reading::cdata_bracket: case reading::cdata_brackets:
		if (bytes > cdata_markup && bytes - cdata_markup > longest_text)
			fail(token_.line, "holds a CDATA section", "shorten it or delete it",
			    " longer than " + text_limit + more);
		break;
	case reading::pi_body: case reading::pi_question:
		if (end > token_.body_at + pi_markup && end - token_.body_at - pi_markup > longest_text)
			fail(token_.line, "holds a processing instruction", "shorten it or delete it",
			    " longer than " + text_limit + more);
		break;
	case reading::lt: case reading::start_name: case reading::in_tag: case reading::tag_space:
	case reading::empty_close: case reading::attr_name: case reading::attr_eq:
	case reading::attr_quote: case reading::attr_value: case reading::end_name:
	case reading::end_space: case reading::ref_start: case reading::ref_name:
	case reading::char_ref_start: case reading::char_ref_digits:
		if (bytes > longest_look_ahead && (kind < reading::ref_start ||
		    token_.back == reading::attr_value))
			fail(token_.line, "holds a tag", tag_advice, " longer than " + look_limit + more);
		break;
	default:
		break;
	}
}

// The element's text from the last construct's end to offset end.
void list_checker::measure_text(std::uint64_t end)
{
	if (end - markup_end_ > longest_text && !open_.empty())
		fail(line_, "holds text", "break it up with a comment, or delete most of it",
		    " longer than " + std::to_string(longest_text / 1000000) + ",000,000 bytes inside <" +
		    name_shown(std::string_view(names_.data() + open_.back().name_at,
		    open_.back().name_length)) + ">, more than an XML parser reads");
}

void list_checker::count_line_end(unsigned char b, unsigned char before)
{
	// A CR LF is one line end, and so is a CR or a LF alone.
	if (b == '\r') {
		line_++;
	} else if (before != '\r') {
		line_++;
		bare_line_feeds_++;
	}
}

// Where the run from p ends that holds nothing but characters XML allows
// there: anything but the stops, and references where they are allowed.
template <char stop_a, char stop_b, char stop_c, bool references>
const unsigned char *list_checker::skip_plain(const unsigned char *p, const unsigned char *end)
{
	const stop_bytes stops{stop_a, stop_b, stop_c, references ? '&' : stop_c};
	for (;;) {
		p = ascii_run(p, end, stops);
		if (p == end)
			break;
		unsigned char b = *p;
		if (b == '\t') {
			p++;
		} else if (b == '\n' || b == '\r') {
			count_line_end(b, byte_before(p));
			p++;
		} else if (b >= 0x80) {
			int n = character_length(p, end);
			if (n == 0)
				break;
			p += n;
		} else if (b == '&' && references) {
			const unsigned char *after = reference_end(p, end);
			if (after == nullptr)
				break;
			p = after;
		} else {
			break;
		}
	}
	return p;
}

// Lines that hold an Item of plain text alone, whole before end, from
// the line end at p on, as the tool's entry lines and the game's do:
// each leaves the open elements as they were.
const unsigned char *list_checker::skip_item_lines(const unsigned char *p, const unsigned char *end)
{
	static const char opening[] = "<Item>", closing[] = "</Item>";
	const std::size_t opening_bytes = sizeof opening - 1, closing_bytes = sizeof closing - 1;
	if (!can_open() || item_depth_ != 0)
		return p;
	for (;;) {
		const bool cr = p < end && *p == '\r';
		const unsigned char *q = p + cr;
		if (q >= end || *q != '\n')
			break;
		q++;
		// The tool's own lines' indent at once.
		if (static_cast<std::size_t>(end - q) >= entry_indent &&
		    std::memcmp(q, "                ", entry_indent) == 0)
			q += entry_indent;
		while (q < end && (*q == ' ' || *q == '\t'))
			q++;
		if (static_cast<std::size_t>(end - q) < opening_bytes ||
		    std::memcmp(q, opening, opening_bytes) != 0)
			break;
		q += opening_bytes;
		const unsigned char *text_end = line_text_end(q, end);
		if (static_cast<std::size_t>(end - text_end) < closing_bytes ||
		    std::memcmp(text_end, closing, closing_bytes) != 0)
			break;
		// Text longer than a parser reads, before the tag or in it, is
		// the state machine's to tell.
		if (offset_of(q - opening_bytes) - markup_end_ > longest_text ||
		    static_cast<std::uint64_t>(text_end - q) > longest_text)
			break;
		if (cr)
			count_line_end('\r', byte_before(p));
		count_line_end('\n', cr ? '\r' : byte_before(p));
		note_item(std::string_view(reinterpret_cast<const char *>(q),
		    std::min(static_cast<std::size_t>(text_end - q), longest_item_text + 1)), line_);
		p = text_end + closing_bytes;
		markup_end_ = offset_of(p);
	}
	return p;
}

const unsigned char *list_checker::read_text_fast(const unsigned char *p, const unsigned char *end)
{
	p = skip_item_lines(p, end);
	const unsigned char *text = p;
	p = skip_plain<'<', ']', ']', true>(p, end);
	if (item_depth_ != 0)
		add_to_item(text, p);
	return p;
}

// The first bytes tell a file that an editor saved in UTF-16 or UTF-32.
void list_checker::read_encoding_byte(unsigned char b)
{
	start_ += static_cast<char>(b);
	if (start_.size() == encoding_sniff_bytes)
		decide_encoding();
}

// What the first bytes tell, or all there are of a shorter list.
void list_checker::decide_encoding()
{
	if (const char *encoding = saved_encoding(start_, false)) {
		fault_ = problem{std::string("is saved in ") + encoding, utf8_advice};
		return;
	}
	token_.state = reading::top;
	std::size_t mark = starts_with_byte_order_mark(start_) ? byte_order_mark_bytes : 0;
	for (std::size_t i = mark; i < start_.size() && !fault_; i++) {
		read_at_ = i;
		read_byte(static_cast<unsigned char>(start_[i]),
		    i > 0 ? static_cast<unsigned char>(start_[i - 1]) : 0);
	}
}

void list_checker::read_byte(unsigned char b, unsigned char before)
{
	unsigned char *sequence = token_.sequence;
	sequence[token_.sequence_length++] = b;
	std::uint32_t c;
	int n = utf8_decode(sequence, sequence + token_.sequence_length, c);
	if (n == 0)
		return;
	token_.sequence_length = 0;
	token_.character_length = n;
	if (n < 0) {
		not_utf8(sequence[0]);
		return;
	}
	read_character(c);
	if (b == '\n' || b == '\r')
		count_line_end(b, before);
}

// One character, in whatever the list is in the middle of.
void list_checker::read_character(std::uint32_t c)
{
	if (!is_xml_char(c)) {
		if (c < 0x20)
			fail_here("holds " + control_character(static_cast<unsigned char>(c)), "delete it",
			    ", which XML does not allow");
		else
			fail_here("holds the character " + code_point(c), "delete it",
			    ", which XML does not allow");
		return;
	}
	switch (token_.state) {
	case reading::top:
	case reading::text:
		in_content(c);
		break;
	case reading::lt: case reading::start_name: case reading::in_tag: case reading::tag_space:
	case reading::empty_close:
		in_start_tag(c);
		break;
	case reading::attr_name: case reading::attr_eq: case reading::attr_quote:
	case reading::attr_value:
		in_attribute(c);
		break;
	case reading::end_name: case reading::end_space:
		in_end_tag(c);
		break;
	case reading::ref_start: case reading::ref_name: case reading::char_ref_start:
	case reading::char_ref_digits:
		in_reference(c);
		break;
	case reading::declaration:
		in_declaration(c);
		break;
	case reading::pi_target: case reading::pi_target_end: case reading::pi_body:
	case reading::pi_question:
		in_processing_instruction(c);
		break;
	default:
		in_comment_or_cdata(c);
		break;
	}
	at_document_start_ = false;
}

void list_checker::in_content(std::uint32_t c)
{
	if (c == '<') {
		if (token_.state == reading::text)
			measure_text(read_at_);
		seen_anything_ = true;
		token_.brackets = 0;
		token_.line = line_;
		token_.at = read_at_;
		token_.at_document_start = at_document_start_;
		token_.state = reading::lt;
		return;
	}
	if (token_.state == reading::top) {
		if (is_xml_space(c))
			return;
		if (root_closed_line_ != 0)
			fail(root_closed_line_, "closes <SMandatoryPacksData>", closing_advice,
			    ", before the end of the list");
		else
			fail_here("holds text before <SMandatoryPacksData>", list_advice);
		return;
	}
	if (c == '&') {
		start_reference(reading::text);
	} else if (c == ']') {
		token_.brackets++;
	} else {
		if (c == '>' && token_.brackets >= 2)
			fail_here("holds \"]]>\"", "write its > as &gt;", ", which XML does not allow in text");
		token_.brackets = 0;
	}
}

void list_checker::add_to_name(name_text &name, bool qualified)
{
	if (name.add(token_.sequence, token_.character_length, qualified))
		return;
	const std::string too_long = " with a name longer than " + std::to_string(longest_name) + " bytes";
	if (&name == &token_.reference)
		fail_here("holds a reference", "correct that reference or delete it", too_long);
	else
		fail(token_.line, "holds a tag", tag_advice, too_long);
}

// On the line of the character, as the parsers tell it in a tag that
// spans lines.
void list_checker::bad_in_tag(std::uint32_t c)
{
	fail(line_, "holds " + character_shown(c) + " in the tag", tag_advice);
}

// From "<" to the end of a start tag's name, and between its attributes.
void list_checker::in_start_tag(std::uint32_t c)
{
	token_state &t = token_;
	switch (t.state) {
	case reading::lt:
		if (c == '/') {
			t.name.clear();
			t.state = reading::end_name;
		} else if (c == '!') {
			t.state = reading::bang;
		} else if (c == '?') {
			t.name.clear();
			t.state = reading::pi_target;
		} else if (is_name_start(c)) {
			t.name.clear();
			add_to_name(t.name, true);
			// A set's clear costs what it ever held: one large tag's set
			// is let go of, so that later tags pay for their own alone.
			if (t.attributes.bucket_count() > 64)
				std::unordered_set<std::uint64_t>().swap(t.attributes);
			else if (!t.attributes.empty())
				t.attributes.clear();
			t.state = reading::start_name;
		} else {
			fail(t.line, "holds a \"<\"", "write it as &lt;", " that starts no tag");
		}
		break;
	case reading::start_name:
		if (is_name_char(c))
			add_to_name(t.name, true);
		else if (is_xml_space(c))
			t.state = reading::tag_space;
		else if (c == '>')
			open_element(t.name.text);
		else if (c == '/')
			t.state = reading::empty_close;
		else
			bad_in_tag(c);
		break;
	case reading::in_tag:
	case reading::tag_space:
		if (is_xml_space(c)) {
			t.state = reading::tag_space;
		} else if (c == '>') {
			open_element(t.name.text);
		} else if (c == '/') {
			t.state = reading::empty_close;
		} else if (t.state == reading::tag_space && is_name_start(c)) {
			t.attribute.clear();
			add_to_name(t.attribute, true);
			t.state = reading::attr_name;
		} else {
			bad_in_tag(c);
		}
		break;
	default: // reading::empty_close, the one state left
		if (c != '>') {
			bad_in_tag(c);
			break;
		}
		open_element(t.name.text);
		if (!fault_)
			close_element(t.name.text);
		break;
	}
}

void list_checker::in_attribute(std::uint32_t c)
{
	token_state &t = token_;
	switch (t.state) {
	case reading::attr_name:
		if (is_name_char(c)) {
			add_to_name(t.attribute, true);
		} else if (is_xml_space(c) || c == '=') {
			end_attribute_name();
			t.state = c == '=' ? reading::attr_quote : reading::attr_eq;
		} else {
			fail_here("holds the attribute " + name_shown(t.attribute.text) + " without a value",
			    "give it a value in quotes, as " + name_shown(t.attribute.text) +
			    "=\"...\", or delete it");
		}
		break;
	case reading::attr_eq:
		if (c == '=')
			t.state = reading::attr_quote;
		else if (!is_xml_space(c))
			fail_here("holds the attribute " + name_shown(t.attribute.text) + " without a value",
			    "give it a value in quotes, as " + name_shown(t.attribute.text) +
			    "=\"...\", or delete it");
		break;
	case reading::attr_quote:
		if (c == '"' || c == '\'') {
			t.quote = static_cast<char>(c);
			t.state = reading::attr_value;
		} else if (!is_xml_space(c)) {
			fail_here("holds the attribute " + name_shown(t.attribute.text) + " without quotes",
			    "put its value in quotes");
		}
		break;
	default: // reading::attr_value, the one state left
		if (c == static_cast<unsigned char>(t.quote))
			t.state = reading::in_tag;
		else if (c == '<')
			fail_here("holds \"<\" in an attribute value", "write it as &lt;");
		else if (c == '&')
			start_reference(reading::attr_value);
		break;
	}
}

void list_checker::in_end_tag(std::uint32_t c)
{
	token_state &t = token_;
	switch (t.state) {
	case reading::end_name:
		if (t.name.text.empty() && !is_name_start(c))
			fail(t.line, "holds a \"</\"", "write its < as &lt;", " that starts no closing tag");
		else if (is_name_char(c))
			add_to_name(t.name, true);
		else if (is_xml_space(c))
			t.state = reading::end_space;
		else if (c == '>')
			close_element(t.name.text);
		else
			bad_in_tag(c);
		break;
	default: // reading::end_space, the one state left
		if (c == '>')
			close_element(t.name.text);
		else if (!is_xml_space(c))
			bad_in_tag(c);
		break;
	}
}

// The names' hashes alone, and a bounded number of them, so that the
// attributes of a tag take the same memory whatever their number and
// length. Two names of one hash would be told as one name twice: for so
// few names, with 64 bits, as good as never.
void list_checker::end_attribute_name()
{
	if (token_.attributes.size() == most_attributes) {
		fail(token_.line, "holds a tag", tag_advice,
		    " with more than " + std::to_string(most_attributes) + " attributes");
		return;
	}
	if (!token_.attributes.insert(std::hash<std::string>{}(token_.attribute.text)).second)
		fail_here("holds the attribute " + name_shown(token_.attribute.text) + " twice in one tag",
		    "delete one of them");
}

void list_checker::open_element(std::string_view name)
{
	const bool root = name == root_name, paths = name == "Paths";
	if (!root_seen_ && !root) {
		fail(token_.line, "begins with <" + name_shown(name) + ">", list_advice,
		    ", not with <SMandatoryPacksData>");
		return;
	}
	if (open_.empty() && root_closed_line_ != 0 && !root) {
		fail(root_closed_line_, "closes <SMandatoryPacksData>", closing_advice,
		    ", before the end of the list");
		return;
	}
	if (!can_open()) {
		fail(token_.line, "nests elements", "correct its tags",
		    " more than " + std::to_string(deepest_nesting) + " deep");
		return;
	}
	if (root && root_seen_)
		open_twice(name);
	else if (paths && twice_.paths == 0 &&
	    (twice_.root != 0 ? open_.size() == twice_.root_depth + 1 : paths_open_ > 0))
		open_twice(name);
	root_seen_ = true;
	paths_open_ += paths;
	open_.push_back({names_.size(), name.size(), token_.line});
	names_ += name;
	// What an element opened inside an Item holds is none of its text.
	item_depth_ = name == "Item" ? open_.size() : 0;
	if (item_depth_ != 0) {
		item_text_.clear();
		item_line_ = token_.line;
	}
	token_.state = reading::text;
}

void list_checker::close_element(std::string_view name)
{
	if (open_.empty()) {
		fail(token_.line, "holds </" + name_shown(name) + ">", "delete it", ", which closes nothing");
		return;
	}
	const element &top = open_.back();
	std::string_view open_name(names_.data() + top.name_at, top.name_length);
	if (open_name != name) {
		std::string opened = name_shown(open_name);
		fail(token_.line, "closes <" + opened + ">, opened on line " + std::to_string(top.line) +
		    ", with </" + name_shown(name) + ">", "make that tag </" + opened + "> or delete it");
		return;
	}
	if (item_depth_ == open_.size()) {
		item_depth_ = 0;
		note_item(item_text_, item_line_);
		if (fault_)
			return;
	}
	names_.resize(top.name_at);
	open_.pop_back();
	paths_open_ -= name == "Paths" && paths_open_ > 0;
	if (twice_.root != 0 && twice_.root_closed == 0 && open_.size() == twice_.root_depth)
		twice_.root_closed = token_.line;
	if (twice_.paths != 0 && twice_.paths_closed == 0 && open_.size() == twice_.paths_depth)
		twice_.paths_closed = token_.line;
	if (open_.empty()) {
		close_root();
		return;
	}
	// The line of the tag's end, where a "/>" spanning lines closes it.
	if (open_.size() == 1 && name == "Paths")
		paths_closed_line_ = line_;
	token_.state = reading::text;
}

// Told once the list goes on with anything but a second set of opening
// lines, or ends.
void list_checker::close_root()
{
	if (root_closed_line_ == 0)
		root_closed_line_ = line_;
	token_.state = reading::top;
}

// A second root, or a Paths inside a Paths: the first ones of a second
// set, which a pasted pack list brings. Where it follows a closed root,
// the lines to delete are those that closed the first set.
void list_checker::open_twice(std::string_view name)
{
	if (!twice_.seen())
		twice_.after_packs = game_packs_;
	if (name == root_name) {
		if (twice_.root != 0)
			return;
		twice_.root = token_.line;
		twice_.root_depth = open_.size();
		if (open_.empty()) {
			twice_.root_closed = root_closed_line_;
			twice_.paths_closed = paths_closed_line_;
		}
	} else {
		twice_.paths = token_.line;
		twice_.paths_depth = open_.size();
	}
}

// The second set's lines, and where the first set has the game's packs,
// the game's Items after them, which a second copy of the game's list
// brings: deleted, they leave each of the game's packs listed once.
problem list_checker::opened_twice() const
{
	std::vector<line_range> lines = twice_.items;
	std::uint64_t first = UINT64_MAX;
	for (std::uint64_t line : {twice_.declaration, twice_.root, twice_.paths})
		if (line != 0)
			first = std::min(first, line);
	for (std::uint64_t line : {twice_.declaration, twice_.root, twice_.paths, twice_.root_closed,
	    twice_.paths_closed})
		if (line != 0)
			lines.push_back({line, line});
	// From the second set's first line to the last Item after it.
	if (!twice_.items.empty())
		lines.push_back({first, twice_.items.back().last});
	return problem{"holds the opening lines twice", "delete " + numbered_lines(lines) +
	    (twice_.items.empty() ? "" : ", the second copy of the game's list")};
}

// Where the document goes on after a comment or a processing
// instruction: before the root element, or in an element's text.
list_checker::reading list_checker::after_markup() const
{
	return open_.empty() ? reading::top : reading::text;
}

// After "<!": a comment or a CDATA section, the only ones a list may hold.
void list_checker::in_comment_or_cdata(std::uint32_t c)
{
	token_state &t = token_;
	switch (t.state) {
	case reading::bang:
		t.fixed_word = c == '-' ? "-" : c == '[' ? "CDATA[" : c == 'D' ? "OCTYPE" : "";
		t.fixed_at = 0;
		if (*t.fixed_word == '\0')
			fail(t.line, "holds a \"<!\"", "write its < as &lt;", " that starts no comment");
		else if (c == '[' && open_.empty())
			fail(t.line, "holds a CDATA section", "delete it", " outside the elements");
		t.state = reading::bang_word;
		break;
	case reading::bang_word:
		if (c != static_cast<unsigned char>(t.fixed_word[t.fixed_at])) {
			fail(t.line, "holds a \"<!\"", "write its < as &lt;", " that starts no comment");
		} else if (t.fixed_word[++t.fixed_at] == '\0') {
			if (*t.fixed_word == 'O')
				fail(t.line, "holds a DOCTYPE", "delete it", ", which a pack list does not have");
			t.state = *t.fixed_word == '-' ? reading::comment : reading::cdata;
		}
		break;
	case reading::comment:
		if (c == '-')
			t.state = reading::comment_dash;
		break;
	case reading::comment_dash:
		t.state = c == '-' ? reading::comment_dashes : reading::comment;
		break;
	case reading::comment_dashes:
		if (c == '>')
			t.state = after_markup();
		else
			fail_here("holds \"--\" inside a comment", "delete it, or end the comment with -->");
		break;
	case reading::cdata:
		if (c == ']')
			t.state = reading::cdata_bracket;
		break;
	case reading::cdata_bracket:
		t.state = c == ']' ? reading::cdata_brackets : reading::cdata;
		break;
	default: // reading::cdata_brackets, the one state left
		if (c == '>')
			t.state = reading::text;
		else if (c != ']')
			t.state = reading::cdata;
		break;
	}
}

void list_checker::in_processing_instruction(std::uint32_t c)
{
	token_state &t = token_;
	switch (t.state) {
	case reading::pi_target:
		if (t.name.text.empty() && !is_name_start(c))
			fail(t.line, "holds a \"<?\"", "write its < as &lt;",
			    " that starts no processing instruction");
		else if (is_name_char(c))
			add_to_name(t.name, false);
		else if (is_xml_space(c) || c == '?')
			end_pi_target(c);
		else
			bad_in_tag(c);
		break;
	case reading::pi_target_end:
		if (c == '>')
			t.state = after_markup();
		else
			fail(t.line, "holds a processing instruction", "put a space after its name",
			    " with no space after its name");
		break;
	case reading::pi_body:
		if (c == '?')
			t.state = reading::pi_question;
		break;
	default: // reading::pi_question, the one state left
		t.state = c == '>' ? after_markup() : c == '?' ? reading::pi_question : reading::pi_body;
		break;
	}
}

// Between "<?xml" and "?>", as the reader of the declaration wants it.
void list_checker::in_declaration(std::uint32_t c)
{
	std::string &text = token_.declaration;
	std::vector<std::uint64_t> &lines = token_.declaration_lines;
	if (c == '>' && !text.empty() && text.back() == '?') {
		text.pop_back();
		lines.pop_back();
		end_declaration();
		return;
	}
	// White space only needs to be there, not how much of it.
	if (is_xml_space(c) && !text.empty() && text.back() == ' ')
		return;
	if (is_xml_space(c)) {
		text += ' ';
		lines.push_back(line_);
		token_.declaration_spaces++;
		return;
	}
	text.append(reinterpret_cast<const char *>(token_.sequence),
	    static_cast<std::size_t>(token_.character_length));
	lines.resize(text.size(), line_);
	// A "?" past the limit may still be the one that ends it.
	const std::size_t others = text.size() - token_.declaration_spaces;
	if (others > longest_declaration && !(others == longest_declaration + 1 && c == '?'))
		fail(token_.line, "holds an XML declaration", "end it with ?>", " that does not end");
}

void list_checker::end_pi_target(std::uint32_t c)
{
	token_state &t = token_;
	t.body_at = read_at_ + 1;
	if (t.name.text == "xml" && t.at_document_start) {
		t.declaration.clear();
		t.declaration_spaces = 0;
		if (c == '?') {
			t.declaration += '?';
		} else {
			t.declaration += ' ';
			t.declaration_spaces++;
		}
		t.declaration_lines.assign(1, line_);
		t.state = reading::declaration;
	} else if (t.name.text == "xml" && (root_seen_ || declaration_seen_)) {
		if (!twice_.seen())
			twice_.after_packs = game_packs_;
		if (twice_.declaration == 0 && twice_.root == 0)
			twice_.declaration = t.line;
		t.state = c == '?' ? reading::pi_target_end : reading::pi_body;
	} else if (t.name.text == "xml") {
		fail(t.line, "holds an XML declaration", "delete it, or move it to the very start",
		    " that is not at its start");
	} else if (equal_ignoring_case(t.name.text, "xml")) {
		fail(t.line, "holds <?" + t.name.text, t.at_document_start ? "write it as <?xml" :
		    "delete it", ", a name that XML keeps for its declaration <?xml");
	} else {
		t.state = c == '?' ? reading::pi_target_end : reading::pi_body;
	}
}

void list_checker::end_declaration()
{
	// On the line of the fault within it, as the parsers tell it.
	std::size_t at = 0;
	if (auto verdict = check_declaration(token_.declaration, at)) {
		const std::vector<std::uint64_t> &lines = token_.declaration_lines;
		fail(lines.empty() ? token_.line : lines[std::min(at, lines.size() - 1)], verdict->what,
		    verdict->advice, verdict->after_line);
		return;
	}
	declaration_seen_ = true;
	token_.state = reading::top;
}

void list_checker::start_reference(reading back)
{
	token_.back = back;
	token_.brackets = 0;
	token_.state = reading::ref_start;
}

void list_checker::in_reference(std::uint32_t c)
{
	const char loose[] = "write it as &amp;";
	token_state &t = token_;
	switch (t.state) {
	case reading::ref_start:
		if (c == '#') {
			t.state = reading::char_ref_start;
		} else if (is_name_start(c)) {
			t.reference.clear();
			add_to_name(t.reference, false);
			t.state = reading::ref_name;
		} else {
			fail_here("holds an \"&\"", loose, " that starts no reference");
		}
		break;
	case reading::ref_name:
		if (is_name_char(c)) {
			add_to_name(t.reference, false);
		} else if (c == ';') {
			if (is_xml_entity(t.reference.text)) {
				t.state = t.back;
				return;
			}
			fail_here("holds &" + name_shown(t.reference.text) + ";", "write its \"&\" as &amp;",
			    ", an entity that XML does not define");
		} else {
			fail_here("holds an \"&\"", loose, " that starts no reference");
		}
		break;
	case reading::char_ref_start:
		t.char_ref = 0;
		t.digits = 0;
		t.hex = c == 'x';
		t.state = reading::char_ref_digits;
		if (!t.hex)
			in_reference(c);
		break;
	default: { // reading::char_ref_digits, the one state left
		const int digit = digit_value(c, t.hex);
		if (digit >= 0) {
			t.char_ref = t.char_ref * (t.hex ? 16 : 10) + static_cast<std::uint32_t>(digit);
			if (t.char_ref > 0x10FFFF)
				t.char_ref = 0x110000;
			t.digits++;
		} else if (c == ';' && t.digits > 0) {
			if (!may_be_referred_to(t.char_ref))
				fail_here("holds a character reference", "delete it",
				    " to a character that XML does not allow");
			t.state = t.back;
		} else {
			fail_here("holds an \"&#\"", "write its \"&\" as &amp;",
			    " that starts no character reference");
		}
		break;
	}
	}
}

// What the list ends in the middle of, outside an element's text.
maybe_problem list_checker::left_open() const
{
	const std::uint64_t began = token_.line;
	switch (token_.state) {
	case reading::top:
		return problem{"does not begin with <SMandatoryPacksData> and <Paths>", list_advice};
	case reading::comment: case reading::comment_dash: case reading::comment_dashes:
		return problem{"leaves open the comment that begins", "end it with -->", began};
	case reading::cdata: case reading::cdata_bracket: case reading::cdata_brackets:
		return problem{"leaves open the CDATA section that begins", "end it with ]]>", began};
	case reading::pi_target: case reading::pi_target_end: case reading::pi_body:
	case reading::pi_question:
		return problem{"leaves open the processing instruction that begins", "end it with ?>", began};
	case reading::declaration:
		return problem{"holds an XML declaration", "end it with ?>", began, " that does not end"};
	case reading::ref_start: case reading::ref_name: case reading::char_ref_start:
	case reading::char_ref_digits:
		// No reference spans lines: its line is the last.
		return problem{"is cut short", cut_short_advice, line_, ", in the middle of a reference"};
	default:
		return problem{"ends inside the tag that begins", "finish that tag or delete it", began};
	}
}

// A list whose last line, with no line end, leaves open what began on
// it: a paste cut short, which closing what is open would leave short.
maybe_problem list_checker::cut_short(maybe_problem open, const std::string &inside) const
{
	if (!open || open->line != line_ || ends_in_line_end())
		return open;
	const reading s = token_.state;
	const bool in_tag = s >= reading::lt && s <= reading::bang_word;
	if (s != reading::text && !in_tag)
		return open;
	return problem{"is cut short", cut_short_advice, line_,
	    s == reading::text ? inside : ", in the middle of a tag"};
}

maybe_problem list_checker::finish()
{
	if (token_.state == reading::encoding && !fault_)
		decide_encoding();
	if (fault_)
		return fault_;
	if (!seen_anything_)
		return problem{"is empty", list_advice};
	if (token_.sequence_length > 0) {
		not_utf8(token_.sequence[0]);
		return fault_;
	}
	if (twice_.seen())
		return opened_twice();
	if (!again_.empty())
		return listed_twice();
	if (root_closed_line_ != 0)
		return problem{"closes <SMandatoryPacksData>", closing_advice, root_closed_line_,
		    ", before the end of the list"};
	if (token_.state != reading::text)
		return cut_short(left_open());
	auto name_of = [&](const element &e) {
		return std::string(names_, e.name_at, e.name_length);
	};
	if (open_.size() == 1) {
		if (paths_closed_line_ == 0)
			return problem{"does not begin with <SMandatoryPacksData> and <Paths>", list_advice};
		return problem{"closes <Paths>", "delete what closes it there, install closes it itself",
		    paths_closed_line_, ", before the end of the list"};
	}
	// The innermost, which the closing lines would close first, as the
	// parsers tell it.
	if (name_of(open_[1]) != "Paths" || open_.size() > 2) {
		const element *stray = &open_.back();
		std::string name = name_shown(name_of(*stray));
		return cut_short(problem{"leaves open the <" + name + "> that begins",
		    "close it with </" + name + "> or delete it", stray->line}, ", inside <" + name + ">");
	}
	return std::nullopt;
}
