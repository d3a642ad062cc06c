#ifndef TESTS_EXPECTED_H
#define TESTS_EXPECTED_H

#include <optional>
#include <string>

// What the tool shows and writes, as it writes it before the runtime
// translates line ends; written() and copied() give the bytes.

// The bytes a line end comes out as when the tool writes it: CR LF on
// Windows, as text mode writes every LF there.
std::string written(const std::string &text);

// What a text file holds once the tool copied it as text: on Windows,
// CR LF read as LF and every LF written as CR LF.
std::string copied(const std::string &text);

extern const char help[];
extern const char data[];
extern const char dlclist[];

// The shipped working list: the head of the pack list document; and a
// working list as a player makes it, with one of the game's packs.
extern const std::string shipped_head;
extern const std::string head;
extern const std::string closing_lines;

// The opening lines, the prompt for the name apart.
extern const std::string banner;
extern const std::string prompt;
extern const std::string closing_block;
extern const std::string two_space_lines;
extern const std::string pause_prompt;

// The console bytes of a run that did its job, of one that refused its
// data files before it asked for a name, and of one that failed later.
std::string success_console();
std::string refused_console();
// The console of a run where Enter alone had the pack list written anew.
std::string written_anew_console();
std::string failure_console();

std::string entry(const std::string &separator, const std::string &name);

class temp_folder;
// The template "/" and the shipped working list, in dir.
void lay_data_files(const temp_folder &dir);

// A working list as runs of the tool leave it, with entries entries, in
// the bytes the tool writes.
std::string long_list(int entries);

// How many names a folder holds.
long files_in(const std::string &folder);

// A message of the tool's, "@" standing for the folder, as it reaches
// standard error.
std::string message(const std::string &text, const temp_folder &dir);

// What a run says that made a pack list from a working list without the
// game's own packs, as the shipped one is.
extern const char no_game_packs[];
std::string no_game_packs_message(const temp_folder &dir);

// Compares files of megabytes: a difference is shown where it starts.
void expect_bytes(const std::optional<std::string> &actual, const std::string &expected);

#endif
