#ifndef CHECKS_H
#define CHECKS_H

// What the tool's input must be, judged on the bytes it is given: the
// entry template, the working list and the folder name. No check reads a
// file; the unit that owns the file names it in the message.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What is wrong, and what to do about it.
struct fault {
	std::string what;
	std::string advice;
};
using maybe_fault = std::optional<fault>;

// The most an entry template may hold; it should hold one character.
inline constexpr std::size_t entry_template_limit = 4096;

// The separators an entry template gives: its characters, less a UTF-8
// byte order mark. Each must be one that a path can hold around a
// folder name inside an element's text.
maybe_fault check_entry_template(std::string_view bytes, std::string &separators);

// The most a folder name may hold, in bytes: 255 UTF-16 code units, each
// at most three bytes of UTF-8.
inline constexpr std::size_t folder_name_limit = 255 * 3;

// A folder name that names a folder inside the game's dlcpacks folder
// and makes a well-formed entry.
maybe_fault check_folder_name(const std::string &folder_name);
// A name cut off at folder_name_limit bytes because the line was longer.
fault folder_name_too_long();

// Reads the working list as an XML parser does, block by block: it must
// be the start of one well-formed UTF-8 document that entry lines and
// the lines closing Paths and SMandatoryPacksData complete.
class list_checker {
public:
	list_checker() = default;
	// For the list from a line start in its middle on, as if that were in
	// the text of an element: half of a long list, read beside the first.
	static list_checker continuation();

	void feed(const char *bytes, std::size_t n);
	// Takes on what rest read of the list after the bytes fed to this
	// one, rest being a continuation begun right there. False where that
	// cannot be known from rest, which this one must then be fed again.
	bool take_over(list_checker &&rest);
	// The verdict, once the whole list has been fed.
	maybe_fault finish();

	// The line ends that are a LF without a CR before it.
	std::uint64_t bare_line_feeds() const { return bare_line_feeds_; }

private:
	enum class at : unsigned char {
		encoding, top, text, lt, start_name, in_tag, tag_space, empty_close,
		attr_name, attr_eq, attr_quote, attr_value, end_name, end_space,
		bang, bang_word, comment, comment_dash, comment_dashes,
		cdata, cdata_bracket, cdata_brackets, pi_target, pi_body, pi_question,
		declaration, ref_start, ref_name, char_ref_start, char_ref_digits,
	};
	struct element {
		std::size_t name_at, name_length;
		std::uint64_t line;
	};

	const unsigned char *skip_text(const unsigned char *p, const unsigned char *end);
	const unsigned char *skip_entry_line(const unsigned char *p, const unsigned char *end);
	void take_encoding_byte(unsigned char b);
	void decide_encoding();
	void take_byte(unsigned char b);
	void take(std::uint32_t c);
	void append_character(std::string &to);
	void bad_in_tag(std::uint32_t c);
	void in_content(std::uint32_t c);
	void in_tag(std::uint32_t c);
	void in_markup(std::uint32_t c);
	void in_reference(std::uint32_t c);
	void start_reference(at back);
	void end_reference();
	void open_element();
	void close_element();
	void end_attribute_name();
	void end_pi_target();
	void end_declaration();
	void fail(const std::string &what, const std::string &advice);
	void fail_at(const std::string &what, std::uint64_t line, const std::string &advice);
	std::string on_line() const;

	at state_ = at::encoding;
	bool continuation_ = false;
	// A continuation that met what only the elements before it can tell.
	bool unsure_ = false;
	std::size_t deepest_ = 0;
	at back_ = at::text; // where a reference or a character goes back to
	maybe_fault fault_;
	std::uint64_t line_ = 1;
	std::uint64_t bare_line_feeds_ = 0;
	unsigned char last_byte_ = 0;
	bool seen_anything_ = false;
	std::string start_; // the first bytes, until the encoding is known

	// A UTF-8 sequence being read.
	std::uint32_t code_ = 0, least_ = 0;
	int needed_ = 0;
	unsigned char sequence_[4] = {};
	int sequence_length_ = 0;

	std::string names_; // the open elements' names, one after another
	std::vector<element> open_;
	bool root_seen_ = false;
	std::uint64_t paths_closed_line_ = 0;

	std::string name_;  // the element's or target's name being read
	std::string attribute_;
	std::string reference_;
	std::string word_;  // a fixed word being matched, or a declaration
	std::size_t word_at_ = 0;
	std::vector<std::string> attributes_;
	char quote_ = 0;
	int brackets_ = 0;
	std::uint32_t char_ref_ = 0;
	bool hex_ = false;
	int digits_ = 0;
	std::uint64_t token_line_ = 1;
	bool at_document_start_ = true;
	bool token_at_start_ = false;
};

#endif
