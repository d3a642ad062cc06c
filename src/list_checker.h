#ifndef LIST_CHECKER_H
#define LIST_CHECKER_H

// The working list's reader: it judges the list's bytes as an XML parser
// does, block by block, whatever the size of the blocks. The list must be
// the start of one well-formed UTF-8 document that entry lines and the
// lines closing Paths and SMandatoryPacksData complete.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "problem.h"

// As libxml2 reads a document by default: elements at most 257 deep, and
// names of at most 50,000 bytes (each side of a prefix's colon apart).
inline constexpr std::size_t deepest_nesting = 257;
inline constexpr std::size_t longest_name = 50000;
// Of a declaration's bytes between "<?xml" and "?>" other than white
// space, which is far more than any declaration holds.
inline constexpr std::size_t longest_declaration = 1024;
// Of one tag, which is far more than any tag of a pack list holds.
inline constexpr std::size_t most_attributes = 10000;
// As libxml2 reads by default, too: the text of a comment, a CDATA
// section or a processing instruction of at most 10,000,000 bytes. A tag,
// or the white space before the root, it reads only as far as it looks
// ahead at once, 10,000,000 bytes counted from up to some thousand bytes
// before: the tool takes 9,990,000 bytes of either at most. Nor does it
// read an element's text of more than 10,000,000 bytes between two
// constructs, its references read: the tool takes as many bytes as they
// are written, on the safe side.
inline constexpr std::uint64_t longest_text = 10000000;
inline constexpr std::uint64_t longest_look_ahead = 9990000;
// Of an Item's text, the most that is compared with others: more than
// the longest entry the tool writes (a name of 255 "&", each written
// "&amp;", is 1,275 bytes).
inline constexpr std::size_t longest_item_text = 4096;
// The game's own packs are a few hundred: so many are remembered, by
// their text, to tell one listed twice; later ones are not compared.
inline constexpr std::size_t most_game_items = 4096;

// Lines from first to last.
struct line_range {
	std::uint64_t first, last;
};

class list_checker {
public:
	// The list's bytes, in order, in blocks of any size.
	void feed(const char *bytes, std::size_t n);
	// Whether a fault was found already: what follows changes nothing.
	bool failed() const { return fault_.has_value(); }
	// The verdict, once the whole list has been fed.
	maybe_problem finish();

	// The line ends that are a LF without a CR before it.
	std::uint64_t bare_line_feeds() const { return bare_line_feeds_; }
	// Whether the list's last line has its line end.
	bool ends_in_line_end() const { return last_byte_ == '\n' || last_byte_ == '\r'; }
	// Whether it holds an Item that names one of the game's packs.
	bool holds_game_packs() const { return game_packs_; }
	// Is given the text, as written, of every Item that holds text alone
	// and no more than longest_item_text bytes, and the line it begins on.
	void watch_items(std::function<void(std::string_view, std::uint64_t)> watcher)
	{
		watcher_ = std::move(watcher);
	}

private:
	enum class reading : unsigned char {
		encoding, top, text, lt, start_name, in_tag, tag_space, empty_close,
		attr_name, attr_eq, attr_quote, attr_value, end_name, end_space,
		bang, bang_word, comment, comment_dash, comment_dashes,
		cdata, cdata_bracket, cdata_brackets, pi_target, pi_target_end, pi_body,
		pi_question, declaration, ref_start, ref_name, char_ref_start, char_ref_digits,
	};

	// A name being read, measured as libxml2 measures it.
	struct name_text {
		std::string text;
		std::size_t part = 0; // bytes since its start or a colon that counts
		int colons = 0;
		void clear() { text.clear(), part = 0, colons = 0; }
		// False once it is longer than a name may be.
		bool add(const unsigned char *bytes, int n, bool qualified);
	};

	// Everything about the token being read.
	struct token_state {
		reading state = reading::encoding;
		reading back = reading::text; // where a reference goes back to
		std::uint64_t line = 1;        // where the token began
		std::uint64_t at = 0;          // the offset of its first byte
		std::uint64_t body_at = 0;     // of a processing instruction's text
		bool at_document_start = false;
		name_text name;                // the element's or target's
		name_text attribute;
		name_text reference;
		std::unordered_set<std::uint64_t> attributes; // the tag's names' hashes
		const char *fixed_word = "";   // after "<!": what must follow
		std::size_t fixed_at = 0;
		std::string declaration;       // between "<?xml" and "?>", spaces folded
		std::vector<std::uint64_t> declaration_lines; // the line of each of its bytes
		std::size_t declaration_spaces = 0;
		char quote = 0;
		int brackets = 0;              // "]" just before, in text
		std::uint32_t char_ref = 0;
		bool hex = false;
		int digits = 0;
		unsigned char sequence[4] = {}; // a UTF-8 character being read
		int sequence_length = 0;        // its bytes so far
		int character_length = 0;       // its bytes once whole
	};

	struct element {
		std::size_t name_at, name_length;
		std::uint64_t line;
	};

	// The lines of a second set of opening lines, as a list pasted below
	// or above the first set brings: each 0 until seen.
	struct second_opening {
		std::uint64_t declaration = 0, root = 0, paths = 0;
		std::size_t root_depth = 0, paths_depth = 0;
		// Where the second set's elements are closed, or, where it
		// follows a closed root, where the first set's are.
		std::uint64_t root_closed = 0, paths_closed = 0;
		// Whether the game's packs came before it, and the lines of the
		// game's Items that follow it.
		bool after_packs = false;
		std::vector<line_range> items;
		bool seen() const { return declaration != 0 || root != 0 || paths != 0; }
	};

	const unsigned char *read_fast(const unsigned char *p, const unsigned char *end);
	const unsigned char *read_text_fast(const unsigned char *p, const unsigned char *end);
	const unsigned char *skip_item_lines(const unsigned char *p, const unsigned char *end);
	template <char stop_a, char stop_b, char stop_c, bool references>
	const unsigned char *skip_plain(const unsigned char *p, const unsigned char *end);
	void count_line_end(unsigned char b, unsigned char before);
	void measure(reading kind, std::uint64_t end, bool closed);
	void measure_text(std::uint64_t end);
	std::uint64_t offset_of(const unsigned char *p) const { return fed_ + (p - block_); }
	void read_encoding_byte(unsigned char b);
	void decide_encoding();
	void read_byte(unsigned char b, unsigned char before);
	// The byte before p, in the bytes fed so far.
	unsigned char byte_before(const unsigned char *p) const { return p > block_ ? p[-1] : last_byte_; }
	void read_character(std::uint32_t c);
	void add_to_name(name_text &name, bool qualified);
	void bad_in_tag(std::uint32_t c);
	void in_content(std::uint32_t c);
	void in_start_tag(std::uint32_t c);
	void in_attribute(std::uint32_t c);
	void in_end_tag(std::uint32_t c);
	void in_comment_or_cdata(std::uint32_t c);
	void in_processing_instruction(std::uint32_t c);
	void in_declaration(std::uint32_t c);
	void in_reference(std::uint32_t c);
	void start_reference(reading back);
	static bool in_text_of(reading state, reading back)
	{
		return state == reading::text || (state >= reading::ref_start && back == reading::text);
	}
	void add_to_item(const unsigned char *from, const unsigned char *to);
	void note_item(std::string_view text, std::uint64_t line);
	problem listed_twice() const;
	// Whether one element more may open inside those open, as deep as
	// elements nest: fast paths leave a deeper one to open_element.
	bool can_open() const { return open_.size() < deepest_nesting; }
	void open_element(std::string_view name);
	void close_element(std::string_view name);
	void close_root();
	void open_twice(std::string_view name);
	problem opened_twice() const;
	void end_attribute_name();
	void end_pi_target(std::uint32_t c);
	void end_declaration();
	reading after_markup() const;
	maybe_problem left_open() const;
	maybe_problem cut_short(maybe_problem open, const std::string &inside = "") const;
	void fail(std::uint64_t line, const std::string &what, const std::string &advice,
	    const std::string &after_line = "");
	void fail_here(const std::string &what, const std::string &advice,
	    const std::string &after_line = "");
	void not_utf8(unsigned char lead);

	token_state token_;
	maybe_problem fault_;
	std::uint64_t line_ = 1;
	std::uint64_t bare_line_feeds_ = 0;
	unsigned char last_byte_ = 0;
	bool seen_anything_ = false;
	bool at_document_start_ = true;
	std::string start_; // the first bytes, until the encoding is known
	const unsigned char *block_ = nullptr; // the bytes being fed
	std::uint64_t fed_ = 0;  // the offset of block_'s first byte
	std::uint64_t read_at_ = 0; // of the byte the state machine reads
	// Where the last construct ended: where the text after it, or the
	// white space before the root, began.
	std::uint64_t markup_end_ = 0;
	bool game_packs_ = false;
	std::function<void(std::string_view, std::uint64_t)> watcher_;
	// The Item being read, where it holds text alone so far: its depth
	// (0 where there is none), its text (one byte more than is compared,
	// to tell a longer one) and its line.
	std::size_t item_depth_ = 0;
	std::string item_text_;
	std::uint64_t item_line_ = 0;
	// The game's Items seen, by their text's hash, and the lines of those
	// seen again: the first of them, its first line, and how many packs
	// and lines.
	struct game_item {
		std::uint64_t line;
		bool again;
	};
	std::unordered_map<std::uint64_t, game_item> game_items_;
	std::vector<line_range> again_;
	std::string again_text_;
	std::uint64_t again_first_ = 0, again_packs_ = 0, again_lines_ = 0;

	std::string names_; // the open elements' names, one after another
	std::vector<element> open_;
	bool root_seen_ = false;
	bool declaration_seen_ = false;
	std::size_t paths_open_ = 0;
	std::uint64_t paths_closed_line_ = 0;
	// Where the root closed: a fault unless a second set opens after it.
	std::uint64_t root_closed_line_ = 0;
	second_opening twice_;
};

#endif
