/*
 * Builds the exact bytes the tests compare against: the tool's console output, its messages, and
 * the files it reads and writes. Text is put together with plain LF and passed through written()
 * last, so one set of constants serves both platforms. The string constants are built from one
 * another at start-up in the order they stand here, so each must follow those it uses.
 */
#include "expected.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include <gtest/gtest.h>

#include "tool.h"

namespace {

std::string spaces(int n)
{
	return std::string(n, ' ');
}

std::string console_line(int lead, const std::string &text, int trail)
{
	return spaces(lead) + text + spaces(trail) + "\n";
}

const std::string rule = std::string(54, '_');

} // namespace

// A CR already in the text is kept, so on Windows "a\r\n" would come out as "a\r\r\n"; pass text
// whose line ends are LF alone.
std::string written(const std::string &text)
{
	if (!tool().windows())
		return text;
	std::string out;
	for (char c : text) {
		if (c == '\n')
			out += '\r';
		out += c;
	}
	return out;
}

std::string copied(const std::string &text)
{
	if (!tool().windows())
		return text;
	std::string read;
	// Drops a CR only directly before an LF; one elsewhere or at the very end stays. On Windows
	// "a\r\nb\rc\n" is read as "a\nb\rc\n" and comes out as "a\r\nb\rc\r\n".
	for (std::size_t i = 0; i < text.size(); i++)
		if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n'))
			read += text[i];
	return written(read);
}

const char help[] = "help#1.txt";
const char data[] = "data#1.txt";
const char dlclist[] = "dlclist.xml";

const std::string shipped_head =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<SMandatoryPacksData>\n"
    "        <Paths>\n";
const std::string head = shipped_head + "\t\t<Item>platform:/dlcPacks/mpBeach/</Item>\n";
const std::string closing_lines = "        </Paths>\n</SMandatoryPacksData>\n";

const std::string banner =
    console_line(20, "[OSKAVEL]", 10) +
    console_line(35, "By: QUINTARO", 22) +
    console_line(2, "", 0) +
    console_line(15, "_Welcome to the OSKAVEL_:", 1) +
    console_line(6, "", 0) +
    console_line(6, "", 0);
const std::string prompt = console_line(0, "[Step3] :Type here the name of the folder:", 1);

// Lead, text and trail add up to 80 columns on each line, as 14 + 54 + 12 for the rule; a changed
// text needs its padding changed too.
const std::string closing_block =
    console_line(14, rule, 12) +
    console_line(27, "success!! 90% of the job is done!", 20) +
    console_line(33, "FROM NOW-ON DO THIS:", 27) +
    console_line(16, "1-copy past that folder you took the name from, in", 14) +
    console_line(18, "the dlcpacks shortcut you created.", 28) +
    console_line(16, "2-and put dlclist with OPENIV at:", 31) +
    console_line(25, "[mods/update/update.rpf/common/data]", 19) +
    console_line(41, "ENJOY!", 33) +
    console_line(14, rule, 12);

const std::string written_anew_block =
    console_line(14, rule, 12) +
    console_line(17, "dlclist.xml was written anew from data#1.txt,", 18) +
    console_line(31, "with no new entry.", 31) +
    console_line(34, "NOW DO THIS:", 34) +
    console_line(26, "put dlclist with OPENIV at:", 27) +
    console_line(25, "[mods/update/update.rpf/common/data]", 19) +
    console_line(41, "ENJOY!", 33) +
    console_line(14, rule, 12);

const std::string pause_prompt = "Press ENTER to continue...";
const std::string two_space_lines = "  \n  \n";

std::string success_console()
{
	return written(banner + prompt + two_space_lines + closing_block +
	    two_space_lines + pause_prompt);
}

std::string written_anew_console()
{
	return written(banner + prompt + two_space_lines + written_anew_block +
	    two_space_lines + pause_prompt);
}

std::string refused_console()
{
	return written(banner + pause_prompt);
}

std::string failure_console()
{
	// Unlike a successful run, no two-space lines come between the prompt and the pause.
	return written(banner + prompt + pause_prompt);
}

std::string entry(const std::string &separator, const std::string &name)
{
	return spaces(16) + "<Item>dlcpacks:" + separator + name + separator + "</Item>\n";
}

void lay_data_files(const temp_folder &dir)
{
	dir.write(help, "/");
	dir.write(data, head);
}

// Numbers padded to seven digits keep entries equally long, 52 bytes each with LF ends, and make a
// shorter list a prefix of a longer one.
std::string long_list(int entries)
{
	std::string list = written(head);
	char name[16];
	for (int i = 0; i < entries; i++) {
		std::snprintf(name, sizeof name, "pack%07d", i);
		list += written(entry("/", name));
	}
	return list;
}

long files_in(const std::string &folder)
{
	// The value-initialised second argument is the end iterator. Subfolders count as one name and
	// are not entered.
	return std::distance(std::filesystem::directory_iterator(folder), {});
}

std::string message(const std::string &text, const temp_folder &dir)
{
	std::string out = "install: ";
	// Each "@" is replaced, so the text cannot hold a literal one.
	for (char c : text)
		out += c == '@' ? dir.as_tool_sees_it() : std::string(1, c);
	return written(out + "\n");
}

const char no_game_packs[] =
    "data#1.txt in @ lists none of the game's own packs yet, so a pack list made from it would "
    "take them all out of the game; put the game's own dlclist.xml in it without its two closing "
    "lines, as README.txt says, then start install again";

std::string no_game_packs_message(const temp_folder &dir)
{
	return message(no_game_packs, dir);
}

void expect_bytes(const std::optional<std::string> &actual, const std::string &expected)
{
	if (!actual) {
		ADD_FAILURE() << "no such file";
		return;
	}
	if (*actual == expected)
		return;
	// Stops at the end of the shorter string: "abc" against "abcd" gives offset 3, where substr()
	// still works and shows an empty actual part.
	std::size_t at = std::mismatch(actual->begin(), actual->end(), expected.begin(),
	    expected.end()).first - actual->begin();
	ADD_FAILURE() << "the bytes differ from offset " << at << " of " << actual->size()
	    << " (expected " << expected.size() << "):\n  actual: "
	    << testing::PrintToString(actual->substr(at, 80)) << "\nexpected: "
	    << testing::PrintToString(expected.substr(at, 80));
}
