#ifndef ENTRY_RULES_H
#define ENTRY_RULES_H

// What the two things an entry line is made of must be: the separators
// of the entry template and the folder name. Judged on the bytes given.

#include <cstddef>
#include <string>
#include <string_view>

#include "problem.h"
#include "xml_text.h"

// Each entry line the tool writes stands after this many spaces; the
// game's own lines are indented otherwise.
inline constexpr int entry_indent = 16;

// The most an entry template may hold; it should hold one character.
inline constexpr std::size_t entry_template_limit = 4096;
// The most bytes of it worth reading: a byte order mark and one byte
// more than it may hold, which tells that it holds too much.
inline constexpr std::size_t entry_template_read_limit =
    byte_order_mark_bytes + entry_template_limit + 1;

// The separators an entry template gives: its characters, less a UTF-8
// byte order mark. Each must be one that a folder's path can hold around
// a folder name inside an element's text: no white space, no control
// character, none of < > & | * ? " :, no byte of a longer character.
maybe_problem check_entry_template(std::string_view bytes, std::string &separators);

// The longest folder name Windows has, in UTF-16 code units, and so in
// bytes of UTF-8 at most three times as many.
inline constexpr std::size_t longest_folder_name = 255;
inline constexpr std::size_t folder_name_limit = longest_folder_name * 3;
// The most bytes of a typed line that can hold a folder name: a byte
// order mark, the longest name, and the CR of a CR LF.
inline constexpr std::size_t folder_line_limit = byte_order_mark_bytes + folder_name_limit + 1;

// The folder name in a typed line, its first folder_line_limit bytes
// kept and longer telling that there were more: without the CR of a CR
// LF or a byte order mark before it, and naming a folder inside the
// game's dlcpacks folder that makes a well-formed entry.
maybe_problem folder_name_in_line(std::string &line, bool longer);

// The name as typed, judged whole.
maybe_problem check_folder_name(const std::string &folder_name);

// An Item's text, as written, without the white space around it.
std::string_view trimmed_item_text(std::string_view text);
// Whether an Item's text names one of the game's own packs: anything but
// a folder in dlcpacks, which the tool's entries name.
bool names_game_pack(std::string_view item_text);
// What an Item's text names, as a key: the same for two Items that name
// one pack, and for a folder in dlcpacks whatever the case of its letters,
// as Windows tells folders apart.
std::string item_key(std::string_view item_text);
// Whether two Items' texts name the same folder in dlcpacks, as item_key
// tells, without a key made.
bool names_same_pack_folder(std::string_view a, std::string_view b);

#endif
