// End to end: the built executable in a fresh folder, its standard input
// fed, its console text and every file it leaves compared byte for byte.

#include <cctype>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "expected.h"
#include "pack_list_xml.h"
#include "refusals.h"
#include "tool.h"

namespace fs = std::filesystem;

namespace {

// How a file stands before and after a run.
struct file_state {
	enum kind_t { absent, text, folder, symlink, hard_link } kind = absent;
	// The file's bytes, or the name a link links to.
	std::string bytes;

	static file_state none() { return {}; }
	static file_state holding(const std::string &b) { return {text, b}; }
	static file_state a_folder() { return {folder, ""}; }
	static file_state link_to(const std::string &name) { return {symlink, name}; }
	static file_state same_as(const std::string &name) { return {hard_link, name}; }
};

void lay(const temp_folder &dir, const std::string &name, const file_state &state)
{
	switch (state.kind) {
	case file_state::absent: break;
	case file_state::text: dir.write(name, state.bytes); break;
	case file_state::folder: fs::create_directory(dir.file(name)); break;
	case file_state::symlink: fs::create_symlink(state.bytes, dir.file(name)); break;
	case file_state::hard_link: fs::create_hard_link(dir.file(state.bytes), dir.file(name)); break;
	}
}

void expect_state(const temp_folder &dir, const std::string &name, const file_state &state)
{
	SCOPED_TRACE(name);
	fs::file_status status = fs::symlink_status(dir.file(name));
	switch (state.kind) {
	case file_state::absent: EXPECT_FALSE(fs::exists(status)); break;
	case file_state::text: EXPECT_EQ(dir.read(name), state.bytes); break;
	case file_state::folder: EXPECT_TRUE(fs::is_directory(status)); break;
	case file_state::symlink:
		ASSERT_TRUE(fs::is_symlink(status));
		EXPECT_EQ(fs::read_symlink(dir.file(name)), state.bytes);
		break;
	case file_state::hard_link:
		EXPECT_TRUE(fs::equivalent(dir.file(name), dir.file(state.bytes)));
		break;
	}
}

struct run_case {
	std::string title;
	file_state entry_template;
	file_state working_list;
	file_state pack_list;
	std::string input;
	// The entry lines the run appends, as the tool writes them before its
	// runtime translates line ends.
	std::string entries;
	// What the run says on standard error, "@" standing for the folder;
	// a case with a message is a failed run, which changes no file.
	std::string error;
	// The texts of the Item elements in the pack list, when it is to be
	// a well-formed document.
	std::optional<std::vector<std::string>> items = std::nullopt;
	std::vector<std::string> args = {};
	// A failed run that never showed the prompt.
	bool refused_at_start = false;
	// What a run that registered says after the closing block.
	std::string told_after = "";
};

void PrintTo(const run_case &c, std::ostream *os)
{
	*os << c.title;
}

// The system's reasons, as each platform words them.
std::string no_such_file()
{
	return tool().windows() ? "File not found" : "No such file or directory";
}

std::string is_a_folder()
{
	return tool().windows() ? "Access denied" : "Is a directory";
}

const std::string start_here =
    "start install in the folder that holds help#1.txt and data#1.txt";
const std::string list_advice =
    "put your game's dlclist.xml in it without its two closing lines";
const std::string name_advice = "start install again and type the folder's own name, for example mypack";
const std::string write_advice =
    "nothing was changed, run install again once that is fixed";

using fs_ = file_state;

// What a refusal for a fault in a data file ends in: the player mends it.
const std::string then_start_again = ", then start install again";

// The usual template and a working list with one of the game's packs.
const fs_ slash = fs_::holding("/");
fs_ list()
{
	return fs_::holding(head);
}

// A run that registers name, typed as input, with the usual template
// unless another is laid.
run_case registers(const std::string &title, const std::string &input, const std::string &name,
    fs_ working_list = list(), fs_ pack_list = fs_::none(), fs_ entry_template = slash)
{
	std::string separators = entry_template.bytes;
	if (separators.compare(0, 3, "\xEF\xBB\xBF") == 0)
		separators.erase(0, 3);
	std::string entries;
	for (char c : separators)
		entries += entry(std::string(1, c), name);
	return {title, entry_template, working_list, pack_list, input, entries, ""};
}

// The same, with the texts of the Item elements the pack list must hold.
run_case listing(run_case c, std::vector<std::string> items)
{
	c.items = std::move(items);
	return c;
}

// A run that refuses what it was given before it asks for the name.
run_case refused_data(const std::string &title, fs_ entry_template, fs_ working_list,
    fs_ pack_list, const std::string &error)
{
	run_case c{title, entry_template, working_list, pack_list, "abc\n\n", "", error};
	c.refused_at_start = true;
	return c;
}

// A run that refuses the name it was given.
run_case refusal(const std::string &title, const std::string &input, const std::string &error)
{
	return run_case{title, slash, list(), fs_::none(), input, "", error};
}

run_case told_after(run_case c, const std::string &line)
{
	c.told_after = line;
	return c;
}

// The entries of a run on a list whose last line has no line end: a line
// end first, so that each entry stands on a line of its own.
run_case with_line_end_first(run_case c)
{
	c.entries = "\n" + c.entries;
	return c;
}

// The game's own pack list without its closing lines, as the read-me
// says to put it in the working list.
const std::string game_head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<SMandatoryPacksData>\r\n"
    "\t<Paths>\r\n\t\t<Item>platform:/dlcPacks/mpBeach/</Item>\r\n\t\t<Item>platform:/dlcPacks/mpChristmas/</Item>\r\n";

const std::string game_closing_lines = "\t</Paths>\r\n</SMandatoryPacksData>\r\n";

std::vector<run_case> registering_cases()
{
	const std::string last_entry = entry("/", "abc");
	const std::string cut_list = head + last_entry.substr(0, last_entry.size() - 1);
	const std::string longest(255, 'x');
	std::vector<run_case> cases = {
	    listing(registers("main run", "abc\n\n", "abc"), {"platform:/dlcPacks/mpBeach/", "dlcpacks:/abc/"}),
	    registers("input ends after the name", "abc\n", "abc"),
	    registers("input ends without a line end", "abc", "abc"),
	    registers("CR LF ends the typed line", "abc\r\n\r\n", "abc"),
	    registers("spaces at the start stay", "  my pack\n\n", "  my pack"),
	    listing(registers("a byte order mark before the name", "\xEF\xBB\xBFmypack\n\n", "mypack"),
	        {"platform:/dlcPacks/mpBeach/", "dlcpacks:/mypack/"}),
	    registers("a slash names a folder inside", "mods/pack\n\n", "mods/pack"),
	    registers("names that only look like devices", "CONSOLE/nullpack/my.con\n\n",
	        "CONSOLE/nullpack/my.con"),
	    registers("accented Latin", "Caf\xc3\xa9 \xc5\x81\xc3\xb3" "d\xc5\xba\n\n",
	        "Caf\xc3\xa9 \xc5\x81\xc3\xb3" "d\xc5\xba"),
	    registers("Greek and Cyrillic", "\xce\xb1\xce\xb2 \xd0\xb6\xd1\x8f\n\n",
	        "\xce\xb1\xce\xb2 \xd0\xb6\xd1\x8f"),
	    registers("CJK", "\xe5\x90\x8d\xe5\x89\x8d\n\n", "\xe5\x90\x8d\xe5\x89\x8d"),
	    // Joiners and selectors that change how a name looks stay in it.
	    registers("a Persian name with a non-joiner", "\xd9\x85\xdb\x8c\xe2\x80\x8c\xd8\xae\n\n",
	        "\xd9\x85\xdb\x8c\xe2\x80\x8c\xd8\xae"),
	    registers("an emoji sequence and a selector", "pack \xf0\x9f\x91\xa8\xe2\x80\x8d\xf0\x9f\x91\xa9"
	        "\xe2\x9d\xa4\xef\xb8\x8f\n\n", "pack \xf0\x9f\x91\xa8\xe2\x80\x8d\xf0\x9f\x91\xa9"
	        "\xe2\x9d\xa4\xef\xb8\x8f"),
	    registers("beyond the BMP", "pack \xf0\x9f\x98\x80\n\n", "pack \xf0\x9f\x98\x80"),
	    registers("the longest name", longest + "\n\n", longest),
	    listing(registers("earlier entries stay", "new\n\n", "new", fs_::holding(head + entry("/", "old"))),
	        {"platform:/dlcPacks/mpBeach/", "dlcpacks:/old/", "dlcpacks:/new/"}),
	    told_after(registers("the same name twice is listed twice", "abc\n\n", "abc",
	        fs_::holding(head + entry("/", "abc"))), "abc was listed already, on line 5 of "
	        "data#1.txt, and is listed twice now; to list it once, delete one of the two lines in "
	        "data#1.txt, start install and press Enter alone"),
	    told_after(registers("a folder listed on a line in CR LF", "abc\n\n", "abc",
	        fs_::holding(game_head + "                <Item>dlcpacks:/abc/</Item>\r\n")),
	        "abc was listed already, on line 6 of data#1.txt, and is listed twice now; to list it "
	        "once, delete one of the two lines in data#1.txt, start install and press Enter alone"),
	    told_after(with_line_end_first(registers("a folder listed on the last line, with no line end",
	        "abc\n\n", "abc", fs_::holding(cut_list))),
	        "abc was listed already, on line 5 of data#1.txt, and is listed twice now; to list it "
	        "once, delete one of the two lines in data#1.txt, start install and press Enter alone"),
	    // Only a line of an element's text that is the entry, whole, lists it:
	    // one in a comment or a CDATA section was taken out.
	    registers("a folder put in a comment was not listed", "abc\n\n", "abc",
	        fs_::holding(head + "<!--\n" + entry("/", "abc") + "-->\n<![CDATA[\n" +
	            entry("/", "abc") + "]]>\n")),
	    told_after(registers("a folder listed after it was put in a comment", "abc\n\n", "abc",
	        fs_::holding(head + "<!--\n" + entry("/", "abc") + "-->\n" + entry("/", "abc"))),
	        "abc was listed already, on line 8 of data#1.txt, and is listed twice now; to list it "
	        "once, delete one of the two lines in data#1.txt, start install and press Enter alone"),
	    registers("names that hold the name are other folders", "abc\n\n", "abc",
	        fs_::holding(head + entry("/", "xabc") + entry("/", "abcd") + entry("/", "ab") +
	            "<!--" + entry("/", "abc") + "-->\n")),
	    // As Windows sees a folder: whatever the case of its letters, the
	    // line's indentation or what else stands on it.
	    told_after(registers("a folder listed in other letters, with more on its line", "abc\n\n",
	        "abc", fs_::holding(head + "\t\t<Item>dlcpacks:/x/</Item><Item> DLCPACKS:/ABC </Item>"
	            "<!-- -->\r\n")),
	        "abc was listed already, on line 5 of data#1.txt, and is listed twice now; to list it "
	        "once, delete one of the two lines in data#1.txt, start install and press Enter alone"),
	    told_after(registers("a folder listed in other letters beyond ASCII", "\xc3\xa9t\xc3\xa9\n\n",
	        "\xc3\xa9t\xc3\xa9", fs_::holding(head + "\t\t<Item>dlcpacks:/\xc3\x89T\xc3\x89/</Item>\n")),
	        "\xc3\xa9t\xc3\xa9 was listed already, on line 5 of data#1.txt, and is listed twice now; "
	        "to list it once, delete one of the two lines in data#1.txt, start install and press "
	        "Enter alone"),
	    // The game's packs by what they name, whatever their indentation.
	    registers("the game's list indented by spaces", "abc\n\n", "abc",
	        fs_::holding(shipped_head + "                <Item>platform:/dlcPacks/mpBeach/</Item>\n")),
	    // What the old pack list listed and the new one does not is told.
	    registers("an old pack list that the working list made", "abc\n\n", "abc",
	        fs_::holding(head + entry("/", "old")), fs_::holding(head + entry("/", "old") + closing_lines)),
	    registers("an old pack list of the same packs, in CR LF and other letters", "abc\n\n", "abc",
	        fs_::holding(head + entry("/", "old")), fs_::holding("<?xml version=\"1.0\"?>\r\n"
	            "<SMandatoryPacksData><Paths>\r\n<Item>platform:/dlcPacks/mpBeach/</Item>\r\n"
	            "<Item>dlcpacks:/OLD</Item><!-- <Item>dlcpacks:/gone/</Item> --><Item> </Item>\r\n"
	            "<Item>dlcpacks:/abc/</Item></Paths></SMandatoryPacksData>\r\n")),
	    registers("an old pack list on one line", "abc\n\n", "abc", list(),
	        fs_::holding("<SMandatoryPacksData><Paths><Item>platform:/dlcPacks/mpBeach/</Item>"
	            "</Paths></SMandatoryPacksData>")),
	    told_after(registers("a pack added to the old pack list by hand", "abc\n\n", "abc",
	        fs_::holding(head + entry("/", "old")), fs_::holding(head + entry("/", "old") +
	            "\t\t<Item>dlcpacks:/handmade/</Item>\n" + closing_lines)),
	        "dlclist.xml listed a pack that it does not list now: dlcpacks:/handmade/ on line 6; if "
	        "you still want it, add it to data#1.txt, start install and press Enter alone"),
	    told_after(registers("a pack added by hand after the end of the old pack list", "abc\n\n",
	        "abc", fs_::holding(head + entry("/", "old")), fs_::holding(head + entry("/", "old") +
	            closing_lines + "<SMandatoryPacksData><Paths><Item>dlcpacks:/after/</Item></Paths>"
	            "</SMandatoryPacksData>\n")),
	        "dlclist.xml listed a pack that it does not list now: dlcpacks:/after/ on line 8; if "
	        "you still want it, add it to data#1.txt, start install and press Enter alone"),
	    told_after(registers("twelve packs added by hand", "abc\n\n", "abc", list(),
	        fs_::holding(head + [] {
	            std::string items;
	            for (int i = 1; i <= 12; i++)
	                items += "<Item>dlcpacks:/p" + std::to_string(i) + "/</Item>\n";
	            return items;
	        }() + closing_lines)),
	        "dlclist.xml listed 12 packs that it does not list now: dlcpacks:/p1/ on line 5, "
	        "dlcpacks:/p2/ on line 6, dlcpacks:/p3/ on line 7, dlcpacks:/p4/ on line 8, dlcpacks:/p5/ "
	        "on line 9, dlcpacks:/p6/ on line 10, dlcpacks:/p7/ on line 11, dlcpacks:/p8/ on line 12, "
	        "dlcpacks:/p9/ on line 13, dlcpacks:/p10/ on line 14 and 2 more; if you still want "
	        "them, add them to data#1.txt, start install and press Enter alone"),
	    told_after(registers("an old pack list of more packs than are compared", "abc\n\n", "abc",
	        list(), fs_::holding(head + [] {
	            std::string items;
	            for (int i = 0; i < 4200; i++)
	                items += "<Item>platform:/dlcPacks/p" + std::to_string(i) + "/</Item>\n";
	            return items;
	        }() + closing_lines)),
	        "dlclist.xml was not what data#1.txt makes, and listed more than the 4096 packs that "
	        "install compares: it may have listed packs that it does not list now; see that "
	        "data#1.txt lists every pack you want"),
	    registers("stale longer pack list is replaced", "abc\n\n", "abc", list(),
	        fs_::holding(std::string(20000, 'z') + "\n")),
	    registers("working list with CR LF line ends", "abc\n\n", "abc",
	        fs_::holding("<?xml version=\"1.0\"?>\r\n<SMandatoryPacksData>\r\n        <Paths>\r\n"
	                     "\t\t<Item>platform:/dlcPacks/mpBeach/</Item>\r\n")),
	    registers("byte order mark, declaration and comments", "abc\n\n", "abc",
	        fs_::holding("\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- packs -->\n"
	                     "<SMandatoryPacksData>\n  <!-- <Paths/> -->\n  <Paths>\n"
	                     "\t\t<Item>platform:/dlcPacks/mpBeach/</Item>\n")),
	    registers("attributes on the head's elements", "abc\n\n", "abc",
	        fs_::holding("<SMandatoryPacksData xmlns:i=\"http://www.w3.org/2001/XMLSchema-instance\">"
	                     "<Paths a='>' b=\"/>\">\n\t\t<Item>platform:/dlcPacks/mpBeach/</Item>\n")),
	    listing(with_line_end_first(registers("working list without a final line end", "new\n\n", "new",
	        fs_::holding(cut_list))), {"platform:/dlcPacks/mpBeach/", "dlcpacks:/abc/", "dlcpacks:/new/"}),
	    with_line_end_first(registers("working list ending in a comment without a line end", "new\n\n",
	        "new", fs_::holding(head + "<!-- end -->"))),
	    with_line_end_first(registers("working list with CR LF, the last without a line end",
	        "new\n\n", "new", fs_::holding("<SMandatoryPacksData>\r\n<Paths>\r\n<Item>game</Item>"))),
	    listing(registers("the game's own list with entries after it", "new\n\n", "new",
	        fs_::holding(game_head + entry("/", "old"))),
	        {"platform:/dlcPacks/mpBeach/", "platform:/dlcPacks/mpChristmas/", "dlcpacks:/old/", "dlcpacks:/new/"}),
	    listing(registers("template of three characters", "abc\n\n", "abc", list(), fs_::none(),
	        fs_::holding("/~-")),
	        {"platform:/dlcPacks/mpBeach/", "dlcpacks:/abc/", "dlcpacks:~abc~", "dlcpacks:-abc-"}),
	    registers("template with a byte order mark", "abc\n\n", "abc", list(), fs_::none(),
	        fs_::holding("\xEF\xBB\xBF/")),
	};
	{
		run_case c = registers("arguments change nothing", "abc\n\n", "abc");
		c.args = {"--help", "two words", "-"};
		cases.push_back(c);
	}
	{
		// "&" is the one character of a name that the document needs written
		// as a reference.
		cases.push_back(listing(registers("an ampersand is escaped", "R&D pack\n\n", "R&amp;D pack"),
		    {"platform:/dlcPacks/mpBeach/", "dlcpacks:/R&D pack/"}));
	}
	return cases;
}

const std::string closed_advice =
    "delete its closing lines </Paths> and </SMandatoryPacksData>, install adds them itself";

// Refused before the prompt: nothing is asked, nothing changes.
std::vector<run_case> refused_data_cases()
{
	const std::string not_apart =
	    "dlclist.xml in @ is the working list data#1.txt itself; delete dlclist.xml, install writes it anew";
	const std::string in_its_place = "; delete dlclist.xml, or put a file of that name in its place";
	return {
	    refused_data("template missing", fs_::none(), list(), fs_::none(),
	        "cannot open help#1.txt in @: " + no_such_file() + "; put help#1.txt back beside "
	        "data#1.txt, holding the one character /"),
	    refused_data("working list missing", slash, fs_::none(), fs_::holding("old list\n"),
	        "cannot open data#1.txt in @: " + no_such_file() + "; " + start_here),
	    refused_data("both data files missing", fs_::none(), fs_::none(), fs_::none(),
	        "cannot open data#1.txt in @: " + no_such_file() + "; " + start_here),
	    refused_data("template is a folder", fs_::a_folder(), list(), fs_::none(),
	        tool().windows() ? "cannot open help#1.txt in @: Access denied; make it a file that install can read"
	                         : "help#1.txt in @ is a folder, not a file; put the file help#1.txt in its place"),
	    refused_data("working list is a folder", slash, fs_::a_folder(), fs_::none(),
	        "cannot open data#1.txt in @: " + is_a_folder() +
	        "; make it a file that install can read and write"),
	    refused_data("the shipped working list", slash, fs_::holding(shipped_head), fs_::none(),
	        no_game_packs),
	    refused_data("only the tool's own entries", slash,
	        fs_::holding(shipped_head + entry("/", "one") + entry("/", "two")),
	        fs_::holding("old list\n"), no_game_packs),
	    refused_data("a reference of a name's most bytes", slash,
	        fs_::holding(head + "<Item>&" + std::string(50000, 'r') + ";</Item>\n"),
	        fs_::holding("old list\n"), "data#1.txt in @ holds &" + std::string(32, 'r') +
	        "... (50000 bytes); on line 5, an entity that XML does not define; write its \"&\" "
	        "as &amp;" + then_start_again),
	    refused_data("empty working list", slash, fs_::holding(""), fs_::none(),
	        "data#1.txt in @ is empty; " + list_advice + then_start_again),
	    refused_data("blank working list", slash, fs_::holding("\xEF\xBB\xBF \r\n\n\t"), fs_::none(),
	        "data#1.txt in @ is empty; " + list_advice + then_start_again),
	    refused_data("whole pack list pasted", slash,
	        fs_::holding(head + entry("/", "game") + closing_lines), fs_::none(),
	        "data#1.txt in @ closes <SMandatoryPacksData> on line 7, before the end of the list; " +
	        closed_advice + then_start_again),
	    refused_data("the game's list pasted below", slash,
	        fs_::holding(head + game_head + game_closing_lines), fs_::none(),
	        "data#1.txt in @ holds the opening lines twice; delete lines 5 to 11, the second copy of "
	        "the game's list" + then_start_again),
	    refused_data("the game's list pasted above", slash,
	        fs_::holding(game_head + game_closing_lines + head), fs_::none(),
	        "data#1.txt in @ holds the opening lines twice; delete lines 6 to 11, the second copy of "
	        "the game's list" + then_start_again),
	    refused_data("the game's list nested in the head", slash,
	        fs_::holding(head + game_head.substr(game_head.find('\n') + 1) + game_closing_lines),
	        fs_::none(), "data#1.txt in @ holds the opening lines twice; delete lines 5 to 10, the second copy of "
	        "the game's list" + then_start_again),
	    refused_data("the game's list pasted twice", slash,
	        fs_::holding(game_head + game_head + entry("/", "mine")), fs_::none(),
	        "data#1.txt in @ holds the opening lines twice; delete lines 6 to 10, the second copy of "
	        "the game's list" + then_start_again),
	    refused_data("the game's packs twice, the second opening lines deleted", slash,
	        fs_::holding(game_head + game_head.substr(game_head.find("\t\t")) + entry("/", "mine")),
	        fs_::none(), "data#1.txt in @ lists 2 of the game's packs twice, "
	        "platform:/dlcPacks/mpBeach/ on lines 4 and 6 first; delete lines 6 and 7, which list "
	        "them again" + then_start_again),
	    refused_data("a paste cut short", slash,
	        fs_::holding(game_head + "\t\t<Item>platform:/dlcPacks/mpHei"), fs_::none(),
	        "data#1.txt in @ is cut short on line 6, inside <Item>; put your game's whole "
	        "dlclist.xml in it again, without its two closing lines" + then_start_again),
	    refused_data("the shipped lines with a pack typed by hand", slash,
	        fs_::holding(shipped_head + "\t\t<Item>dlcpacks:/mycar/</Item>\n"), fs_::none(),
	        no_game_packs),
	    refused_data("Paths closed", slash, fs_::holding(head + entry("/", "game") + "        </Paths >\r\n"),
	        fs_::none(), "data#1.txt in @ closes <Paths> on line 6, before the end of the list; "
	        "delete what closes it there, install closes it itself" + then_start_again),
	    refused_data("head without the root element", slash, fs_::holding("<Paths>\n"), fs_::none(),
	        "data#1.txt in @ begins with <Paths> on line 1, not with <SMandatoryPacksData>; " + list_advice + then_start_again),
	    refused_data("head cut short", slash, fs_::holding("<SMandatoryPacksData>\n<Pa"), fs_::none(),
	        "data#1.txt in @ is cut short on line 2, in the middle of a tag; put your game's whole "
	        "dlclist.xml in it again, without its two closing lines" + then_start_again),
	    refused_data("text before the head", slash, fs_::holding("packs:\n" + head), fs_::none(),
	        "data#1.txt in @ holds text before <SMandatoryPacksData> on line 1; " + list_advice + then_start_again),
	    refused_data("half an entry line deleted", slash,
	        fs_::holding(head + entry("/", "one") + "                <Item>dlcpa\n" + entry("/", "two")),
	        fs_::none(), "data#1.txt in @ leaves open the <Item> that begins on line 6; "
	        "close it with </Item> or delete it" + then_start_again),
	    refused_data("a raw ampersand in the list", slash,
	        fs_::holding(head + "                <Item>dlcpacks:/R&D/</Item>\n"), fs_::none(),
	        "data#1.txt in @ holds an \"&\" on line 5 that starts no reference; write it as &amp;" + then_start_again),
	    refused_data("a byte of another code page", slash,
	        fs_::holding(head + "                <Item>dlcpacks:/caf\xe9/</Item>\n"), fs_::none(),
	        "data#1.txt in @ holds the byte 0xE9 on line 5, which is not UTF-8; save it as UTF-8" + then_start_again),
	    refused_data("a Ctrl-Z in the working list", slash,
	        fs_::holding(head + entry("/", "a") + "\x1a" + entry("/", "b")), fs_::none(),
	        "data#1.txt in @ holds a Ctrl-Z (control character 0x1A) on line 6, which XML does not allow; "
	        "delete it" + then_start_again),
	    refused_data("working list in UTF-16", slash,
	        fs_::holding(std::string("\xFF\xFE<\0S\0M\0>\0", 10)), fs_::none(),
	        "data#1.txt in @ is saved in UTF-16; save it as UTF-8" + then_start_again),
	    refused_data("a declaration naming another encoding", slash,
	        fs_::holding("<?xml version=\"1.0\" encoding=\"windows-1252\"?>\n<SMandatoryPacksData><Paths>\n"),
	        fs_::none(), "data#1.txt in @ names the encoding windows-1252 in its XML declaration on line 1; "
	        "install writes UTF-8: save it as UTF-8, with encoding=\"UTF-8\" there" + then_start_again),
	    refused_data("pack list a link to the working list", slash, list(), fs_::link_to(data), not_apart),
	    refused_data("pack list the working list under a second name", slash, list(), fs_::same_as(data),
	        not_apart),
	    refused_data("pack list a link to the template", slash, list(), fs_::link_to(help),
	        "dlclist.xml in @ is the entry template help#1.txt itself; delete dlclist.xml, install writes it anew"),
	    refused_data("pack list is a folder", slash, list(), fs_::a_folder(),
	        "dlclist.xml in @ is a folder, not a file; rename that folder or move it elsewhere: "
	        "install writes the file dlclist.xml itself"),
	};
}

// Every template the checks refuse: nothing is asked.
std::vector<run_case> refused_template_cases()
{
	std::vector<run_case> cases;
	for (const refusal_case &c : refused_templates())
		cases.push_back(refused_data("template " + c.title, fs_::holding(c.input), list(),
		    fs_::none(), "help#1.txt in @ " + c.message + then_start_again));
	return cases;
}

// Refused once the name is in: nothing changes. Every name the checks
// refuse, typed, and the shapes of input that give no name.
std::vector<run_case> refused_name_cases()
{
	std::vector<run_case> cases = {
	    refusal("input closed at once", "", "no folder name was typed; " + name_advice),
	    refusal("a quoted path ended by CR LF", "\"D:\\My Games\\Big Pack\\\"\r\n\r\n",
	        "\"D:\\My Games\\Big Pack\\\" is a path, not a folder name; "
	        "start install again and type the folder's own name, for example Big Pack"),
	};
	// Typed, an empty line has the pack list written anew (a test of its
	// own); the empty name is the input that ends at once, above.
	for (const refusal_case &c : refused_names())
		if (!c.input.empty())
			cases.push_back(refusal(c.title, c.input + "\n\n", c.message));
	return cases;
}

class run : public testing::TestWithParam<run_case> {};

TEST_P(run, leaves_console_and_files_as_expected)
{
	const run_case &c = GetParam();
	temp_folder dir;
	lay(dir, help, c.entry_template);
	lay(dir, data, c.working_list);
	lay(dir, dlclist, c.pack_list);

	run_result r = run_tool(dir.path(), c.input, c.args);

	expect_state(dir, help, c.entry_template);
	if (!c.error.empty()) {
		EXPECT_EQ(r.status, 1);
		EXPECT_EQ(r.out, c.refused_at_start ? refused_console() : failure_console());
		EXPECT_EQ(r.err, message(c.error, dir));
		expect_state(dir, data, c.working_list);
		expect_state(dir, dlclist, c.pack_list);
		EXPECT_EQ(files_in(dir.path()), (c.entry_template.kind != file_state::absent) +
		    (c.working_list.kind != file_state::absent) + (c.pack_list.kind != file_state::absent))
		    << "a file was left behind";
		return;
	}
	EXPECT_EQ(r.status, 0);
	EXPECT_EQ(r.out, success_console());
	EXPECT_EQ(r.err, c.told_after.empty() ? "" : message(c.told_after, dir));
	const std::string &before = c.working_list.bytes;
	expect_state(dir, data, file_state::holding(before + written(c.entries)));
	std::string expected_pack_list = copied(before) + written(c.entries + closing_lines);
	expect_state(dir, dlclist, file_state::holding(expected_pack_list));
	if (c.items) {
		EXPECT_EQ(pack_list_items(dir.read(dlclist).value_or("")), c.items);
	}
	EXPECT_EQ(files_in(dir.path()), 3) << "a file was left behind";
}

std::string test_name(const testing::TestParamInfo<run_case> &info)
{
	std::string name;
	for (char c : info.param.title)
		name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
	return name;
}

INSTANTIATE_TEST_SUITE_P(registers, run, testing::ValuesIn(registering_cases()), test_name);
INSTANTIATE_TEST_SUITE_P(refuses_data, run, testing::ValuesIn(refused_data_cases()), test_name);
INSTANTIATE_TEST_SUITE_P(refuses_template, run, testing::ValuesIn(refused_template_cases()),
    test_name);
INSTANTIATE_TEST_SUITE_P(refuses_name, run, testing::ValuesIn(refused_name_cases()), test_name);

// The case table above builds its expectations; here they are spelt out.
TEST(run_literally, main_run_bytes)
{
	temp_folder dir;
	lay_data_files(dir);
	run_result r = run_tool(dir.path(), "abc\n\n");
	EXPECT_EQ(r.status, 0);
	EXPECT_EQ(r.out, written(
	    "                    [OSKAVEL]          \n"
	    "                                   By: QUINTARO                      \n"
	    "  \n"
	    "               _Welcome to the OSKAVEL_: \n"
	    "      \n"
	    "      \n"
	    "[Step3] :Type here the name of the folder: \n"
	    "  \n"
	    "  \n"
	    "              ______________________________________________________            \n"
	    "                           success!! 90% of the job is done!                    \n"
	    "                                 FROM NOW-ON DO THIS:                           \n"
	    "                1-copy past that folder you took the name from, in              \n"
	    "                  the dlcpacks shortcut you created.                            \n"
	    "                2-and put dlclist with OPENIV at:                               \n"
	    "                         [mods/update/update.rpf/common/data]                   \n"
	    "                                         ENJOY!                                 \n"
	    "              ______________________________________________________            \n"
	    "  \n"
	    "  \n"
	    "Press ENTER to continue..."));
	EXPECT_EQ(dir.read(data), head + written("                <Item>dlcpacks:/abc/</Item>\n"));
	EXPECT_EQ(dir.read(dlclist), written(
	    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
	    "<SMandatoryPacksData>\n"
	    "        <Paths>\n"
	    "\t\t<Item>platform:/dlcPacks/mpBeach/</Item>\n"
	    "                <Item>dlcpacks:/abc/</Item>\n"
	    "        </Paths>\n"
	    "</SMandatoryPacksData>\n"));
}

TEST(run_literally, two_runs_in_a_row)
{
	temp_folder dir;
	lay_data_files(dir);
	ASSERT_EQ(run_tool(dir.path(), "first\n\n").status, 0);
	ASSERT_EQ(run_tool(dir.path(), "second\n\n").status, 0);
	std::string entries = written(
	    "                <Item>dlcpacks:/first/</Item>\n"
	    "                <Item>dlcpacks:/second/</Item>\n");
	EXPECT_EQ(dir.read(data), head + entries);
	EXPECT_EQ(dir.read(dlclist), copied(head) + entries + written(
	    "        </Paths>\n"
	    "</SMandatoryPacksData>\n"));
	EXPECT_EQ(pack_list_items(*dir.read(dlclist)),
	    std::vector<std::string>({"platform:/dlcPacks/mpBeach/", "dlcpacks:/first/", "dlcpacks:/second/"}));
}

TEST(pause, waits_for_a_further_enter_with_the_files_complete)
{
	temp_folder dir;
	lay_data_files(dir);
	child_process p = start_tool(dir.path());
	p.write_input("abc\n");
	ASSERT_TRUE(p.read_until(pause_prompt)) << p.out();
	std::this_thread::sleep_for(std::chrono::milliseconds(300));
	EXPECT_TRUE(p.running());
	EXPECT_EQ(p.out(), success_console());
	EXPECT_EQ(dir.read(data), head + written(entry("/", "abc")));
	EXPECT_EQ(dir.read(dlclist), copied(head) + written(entry("/", "abc") + closing_lines));

	p.write_input("anything typed before Enter\n");
	EXPECT_EQ(p.finish(), 0);
	EXPECT_EQ(p.out(), success_console());
	EXPECT_EQ(p.err(), "");
}

// The new pack list, made before the prompt, is gone once the name is
// refused: the pause that follows may last.
TEST(pause, after_a_refused_name_nothing_is_left)
{
	temp_folder dir;
	lay_data_files(dir);
	child_process p = start_tool(dir.path());
	ASSERT_TRUE(p.read_until(written(prompt))) << p.err();
	EXPECT_TRUE(new_pack_list_of(p.pid(), dir.path())) << "no new pack list made before the prompt";
	EXPECT_EQ(files_in(dir.path()), files_at_the_prompt(2))
	    << "the new pack list has a name before it is whole";
	p.write_input("my|pack\n");
	ASSERT_TRUE(p.read_until(pause_prompt)) << p.out();
	EXPECT_EQ(files_in(dir.path()), 2) << "a file was left behind";
	p.write_input("\n");
	EXPECT_EQ(p.finish(), 1);
}

TEST(pause, refused_run_still_waits)
{
	temp_folder dir;
	dir.write(help, "/");
	child_process p = start_tool(dir.path());
	ASSERT_TRUE(p.read_until(pause_prompt)) << p.out();
	std::this_thread::sleep_for(std::chrono::milliseconds(300));
	EXPECT_TRUE(p.running());
	p.write_input("\n");
	EXPECT_EQ(p.finish(), 1);
	EXPECT_EQ(p.out(), refused_console());
}

// The files may change while the user types: they are checked again.
TEST(checks, again_once_the_name_is_in)
{
	temp_folder dir;
	lay_data_files(dir);
	child_process p = start_tool(dir.path());
	ASSERT_TRUE(p.read_until(written(prompt))) << p.err();
	const std::string pasted = head + entry("/", "game") + closing_lines;
	dir.write(data, pasted);
	p.write_input("abc\n\n");
	p.close_input();
	EXPECT_EQ(p.finish(), 1);
	EXPECT_EQ(p.out(), failure_console());
	EXPECT_EQ(p.err(), message("data#1.txt in @ closes <SMandatoryPacksData> on line 7, before the end "
	    "of the list; " + closed_advice + then_start_again, dir));
	EXPECT_EQ(dir.read(data), pasted);
	EXPECT_FALSE(fs::exists(dir.file(dlclist)));
}

// A run on the working list list registers, and the pack list holds
// list copied as text.
void expect_to_register(const std::string &list)
{
	temp_folder dir;
	dir.write(help, "/");
	dir.write(data, list);
	run_result r = run_tool(dir.path(), "abc\n\n");
	EXPECT_EQ(r.status, 0) << r.err;
	expect_bytes(dir.read(dlclist), copied(list) + written(entry("/", "abc") + closing_lines));
}

// An edit of the same size whose time of writing is set back, as a copy
// tool or an editor that keeps times leaves it, is still seen.
TEST(checks, an_edit_with_its_time_set_back)
{
	temp_folder dir;
	lay_data_files(dir);
	const std::string before = head + entry("/", "R-D");
	dir.write(data, before);
	const auto written_at = fs::last_write_time(dir.file(data));
	child_process p = start_tool(dir.path());
	ASSERT_TRUE(p.read_until(written(prompt))) << p.err();
	const std::string edited = head + entry("/", "R&D");
	dir.write(data, edited);
	fs::last_write_time(dir.file(data), written_at);
	p.write_input("abc\n\n");
	p.close_input();
	EXPECT_EQ(p.finish(), 1);
	EXPECT_EQ(p.out(), failure_console());
	EXPECT_EQ(p.err(), message("data#1.txt in @ holds an \"&\" on line 5 that starts no reference; "
	    "write it as &amp;" + then_start_again, dir));
	EXPECT_EQ(dir.read(data), edited);
	EXPECT_FALSE(fs::exists(dir.file(dlclist)));
}

// Enter alone writes the pack list anew from the working list, with no
// new entry, and says so: after a game update, or once an entry was
// taken out by hand. A stale pack list, or none, is made right; the
// working list is left byte for byte as it is, and where its last line
// has no line end, the pack list gets one before its closing lines.
TEST(written_anew, enter_alone_writes_the_pack_list_from_the_working_list)
{
	const std::string list = head + entry("/", "one");
	struct anew_case {
		const char *title;
		std::string working_list, input;
		std::optional<std::string> pack_list;
		// What stands before the closing lines in the pack list.
		std::string copied;
	} cases[] = {
	    {"a stale pack list", list, "\n\n", "old pack list\n", list},
	    {"no pack list", list, "\n\n", std::nullopt, list},
	    {"CR LF", list, "\r\n\r\n", "old\n", list},
	    {"no line end at the end", head + "<!-- end -->", "\n\n", std::nullopt,
	        head + "<!-- end -->\n"},
	};
	for (const anew_case &c : cases) {
		SCOPED_TRACE(c.title);
		temp_folder dir;
		dir.write(help, "/");
		dir.write(data, written(c.working_list));
		if (c.pack_list)
			dir.write(dlclist, *c.pack_list);
		run_result r = run_tool(dir.path(), c.input);
		EXPECT_EQ(r.status, 0) << r.err;
		EXPECT_EQ(r.out, written_anew_console());
		EXPECT_EQ(r.err, "");
		expect_bytes(dir.read(data), written(c.working_list));
		std::string pack_list = dir.read(dlclist).value_or("");
		expect_bytes(pack_list, written(c.copied + closing_lines));
		EXPECT_TRUE(root_element_name(pack_list)) << "not a well-formed document";
		EXPECT_EQ(files_in(dir.path()), 3) << "a file was left behind";
	}
}

// A comment as long as libxml2 reads is taken, and the pack list made of
// it is one an XML parser reads; one byte longer is refused, with its
// line and the limit, and nothing is written.
TEST(limits, a_comment_as_long_as_a_parser_reads_and_one_byte_longer)
{
	for (std::size_t length : {10000000, 10000001}) {
		SCOPED_TRACE(length);
		temp_folder dir;
		dir.write(help, "/");
		const std::string list = head + "<!--" + std::string(length, 'c') + "-->\n";
		dir.write(data, list);
		run_result r = run_tool(dir.path(), "abc\n\n");
		if (length == 10000000) {
			EXPECT_EQ(r.status, 0) << r.err;
			EXPECT_EQ(r.out, success_console());
			std::string pack_list = dir.read(dlclist).value_or("");
			expect_bytes(pack_list, copied(list) + written(entry("/", "abc") + closing_lines));
			EXPECT_TRUE(root_element_name(pack_list)) << "an XML parser cannot read the pack list";
		} else {
			EXPECT_EQ(r.status, 1);
			EXPECT_EQ(r.err, message("data#1.txt in @ holds a comment on line 5 longer than "
			    "10,000,000 bytes, more than an XML parser reads; shorten it or delete it" +
			    then_start_again, dir));
			EXPECT_EQ(dir.read(data), list);
			EXPECT_FALSE(fs::exists(dir.file(dlclist)));
		}
	}
}

// A long list is read a block at a time: a fault in any block is told
// at its own line, and a list without one registers.
TEST(long_list, faults_in_any_part_are_told_at_their_line)
{
	const std::string list = long_list(100000);
	const std::size_t line_length = written(entry("/", "pack0000000")).size();
	const std::size_t head_lines = 4;
	// The entry just after the first megabyte, a block's boundary.
	const int after_a_megabyte = static_cast<int>(((1 << 20) - written(head).size()) / line_length) + 1;
	for (int fault_at : {1000, after_a_megabyte, 50000, 99990}) {
		SCOPED_TRACE("entry " + std::to_string(fault_at));
		temp_folder dir;
		dir.write(help, "/");
		std::string broken = list;
		std::size_t at = written(head).size() + fault_at * line_length + 30;
		broken.insert(at, "&");
		dir.write(data, broken);
		run_result r = run_tool(dir.path(), "abc\n\n");
		EXPECT_EQ(r.status, 1);
		EXPECT_EQ(r.out, refused_console());
		EXPECT_EQ(r.err, message("data#1.txt in @ holds an \"&\" on line " +
		    std::to_string(head_lines + fault_at + 1) + " that starts no reference; write it as &amp;" +
		    then_start_again, dir));
		EXPECT_EQ(dir.read(data), broken);
	}
	expect_to_register(list);
}

// A line of megabytes, over many blocks: the list registers.
TEST(long_list, a_line_of_megabytes_is_read_whole)
{
	std::string list = long_list(30000);
	list += "<!--" + std::string(3 << 20, 'x') + "-->" + written("\n");
	list += long_list(30000).substr(written(head).size());
	expect_to_register(list);
}

// Line ends of both kinds, with a CR LF split by a megabyte's boundary
// and a CR alone: each line end comes out as the tool writes one, the CR
// alone as it is: the split falls between two blocks read.
TEST(long_list, mixed_line_ends_are_copied_as_text)
{
	for (std::size_t split_at : {std::size_t{1} << 19, std::size_t{1} << 20}) {
		SCOPED_TRACE("a CR LF split at " + std::to_string(split_at));
		std::string list = head;
		for (int i = 0; list.size() < split_at - 200; i++) {
			std::string line = entry("/", "pack" + std::to_string(i));
			if (i % 2 == 0)
				line.insert(line.size() - 1, "\r");
			list += line;
		}
		// The CR of a CR LF as the last byte before split_at.
		std::string padding = "<!--" + std::string(split_at - 1 - list.size() - 7, ' ') + "-->";
		list += padding + "\r\n" + "lone\rCR\n";
		ASSERT_EQ(list[split_at - 1], '\r');
		expect_to_register(list);
	}
}

// Line ends of both kinds where the list is read and copied in pieces:
// at megabyte boundaries a CR LF split by one or a bare LF just after
// one, so that boundaries 1, 2 or 4 megabytes apart each meet both; a CR
// alone; and the list's end at a boundary, on a bare LF. Each line end
// comes out as the tool writes one, the CR alone as it is.
TEST(long_list, line_ends_at_boundaries_megabytes_apart_are_copied_as_text)
{
	const std::size_t mib = 1 << 20, megabytes = 9;
	std::string list = head;
	int i = 0;
	auto entries_to = [&](std::size_t end) {
		for (; list.size() + 200 < end; i++) {
			std::string line = entry("/", "pack" + std::to_string(i));
			if (i % 2 == 0)
				line.insert(line.size() - 1, "\r");
			list += line;
		}
	};
	auto comment_to = [&](std::size_t end) {
		list += "<!--" + std::string(end - list.size() - 7, ' ') + "-->";
	};
	for (std::size_t k = 1; k < megabytes; k++) {
		entries_to(k * mib);
		if (k == 1)
			list += "lone\rCR\n";
		if (k != 3 && k != 6 && k != 8) {
			comment_to(k * mib - 1);
			list += "\r\n";
		} else {
			comment_to(k * mib);
			list += "\n";
		}
	}
	entries_to(megabytes * mib);
	comment_to(megabytes * mib - 1);
	list += "\n";
	ASSERT_EQ(list.size(), megabytes * mib);
	ASSERT_EQ(list.substr(mib - 1, 1), "\r");
	ASSERT_EQ(list.substr(8 * mib - 1, 2), ">\n");
	expect_to_register(list);
}

// A list in CR LF, as the Windows build leaves it, with a few bare LFs:
// megabytes that need no CR between ones that do, a CR LF split at a
// boundary and a bare LF just after one. Each line end comes out as the
// tool writes one, every other byte as it is.
TEST(long_list, a_list_in_cr_lf_with_a_few_bare_line_feeds_is_copied_as_text)
{
	const std::size_t mib = 1 << 20, megabytes = 12;
	std::string list = head;
	int i = 0;
	auto entries_to = [&](std::size_t end, bool with_cr) {
		for (; list.size() + 200 < end; i++) {
			std::string line = entry("/", "pack" + std::to_string(i));
			if (with_cr)
				line.insert(line.size() - 1, "\r");
			list += line;
		}
	};
	auto comment_to = [&](std::size_t end) {
		list += "<!--" + std::string(end - list.size() - 7, ' ') + "-->";
	};
	for (std::size_t k = 1; k < megabytes; k++) {
		entries_to(k * mib, k != 5 && k != 9);
		if (k == 2 || k == 7) {
			comment_to(k * mib);
			list += "\n";
		} else {
			comment_to(k * mib - 1);
			list += "\r\n";
		}
	}
	entries_to(megabytes * mib, true);
	ASSERT_EQ(list.substr(3 * mib - 1, 2), "\r\n");
	ASSERT_EQ(list.substr(2 * mib - 1, 2), ">\n");
	expect_to_register(list);
}

// A line of tens of megabytes is read to its end, not kept.
TEST(name, a_very_long_line_is_refused_in_little_memory)
{
	if (tool().windows())
		GTEST_SKIP() << "the native run's memory";
	temp_folder dir;
	lay_data_files(dir);
	child_process p = start_tool(dir.path());
	p.write_input(std::string(50 << 20, 'x') + "\n\n");
	p.close_input();
	EXPECT_EQ(p.finish(), 1);
	EXPECT_EQ(p.out(), failure_console());
	EXPECT_EQ(p.err(), message("the folder name is longer than 255 characters; " + name_advice, dir));
	EXPECT_EQ(dir.read(data), head);
	EXPECT_FALSE(fs::exists(dir.file(dlclist)));
	std::printf("peak memory of a run fed a 50 MiB line: %ld KiB\n", p.peak_kib());
}

// The tool copied into folder under dir, run in the folder at in.
run_result run_copy_of_tool(const temp_folder &dir, const std::string &folder,
    const std::string &in, const std::string &input)
{
	fs::create_directories(dir.file(folder));
	fs::create_directories(dir.file(in));
	std::string copy = dir.file(folder) + "/" + fs::path(tool().path).filename().string();
	fs::copy_file(tool().path, copy);
	std::vector<std::string> argv = tool().command({});
	argv[tool().windows() ? 1 : 0] = copy;
	child_process p(argv, dir.file(in), tool().environment());
	p.write_input(input);
	p.close_input();
	int status = p.finish();
	return {p.out(), p.err(), status};
}

// A name of a folder under the temporary one, as the tool names it.
std::string seen(const std::string &folder)
{
	std::string name = "@/" + folder;
	if (tool().windows())
		for (char &c : name)
			if (c == '/')
				c = '\\';
	return name;
}

// Started elsewhere, as by a shortcut's Start in or a command prompt in
// another folder: the message names the folder where install is with
// its files.
TEST(started, elsewhere_the_message_names_the_tool_s_folder)
{
	temp_folder dir;
	fs::create_directories(dir.file("my tools/install"));
	dir.write("my tools/install/" + std::string(help), "/");
	dir.write("my tools/install/" + std::string(data), head);
	run_result r = run_copy_of_tool(dir, "my tools/install", "Desktop", "abc\n\n");
	EXPECT_EQ(r.status, 1);
	EXPECT_EQ(r.out, refused_console());
	// In each system's own words: no double-click or shortcut but on Windows.
	const std::string how = tool().windows() ?
	    "double-click it there, or set its shortcut's Start in to that folder" :
	    "open a terminal there and start ./install";
	EXPECT_EQ(r.err, message("cannot open data#1.txt in " + seen("Desktop") + ": " + no_such_file() +
	    "; start install in " + seen("my tools/install") + ", where it is with its files: " + how,
	    dir));
	EXPECT_EQ(files_in(dir.file("Desktop")), 0);
	EXPECT_EQ(dir.read("my tools/install/" + std::string(data)), head);
}

// Opened from inside a zip, Windows runs install in a temporary folder
// named after the zip, alone or, where it unpacked the whole zip, with
// its data files: refused before the prompt either way, since Windows
// empties that folder later, with every registration made there.
TEST(started, inside_a_zip_the_message_says_to_extract_it)
{
	if (!tool().windows())
		GTEST_SKIP() << "Windows runs a program opened inside a zip from a folder named so";
	for (bool with_data : {false, true}) {
		SCOPED_TRACE(with_data ? "with its data files" : "alone");
		temp_folder dir;
		const std::string folder = "Temp1_install-1.0-windows.zip/install-1.0";
		fs::create_directories(dir.file(folder));
		if (with_data) {
			dir.write(folder + "/" + help, "/");
			dir.write(folder + "/" + data, head);
		}
		run_result r = run_copy_of_tool(dir, folder, folder, "abc\n\n");
		EXPECT_EQ(r.status, 1);
		EXPECT_EQ(r.out, refused_console());
		EXPECT_EQ(r.err, message(seen(folder) + " is named like a zip: a zip opened without "
		    "extracting it runs from a temporary folder, which is emptied later with every "
		    "registration made there; extract the whole zip into a folder of your own, such as "
		    "Documents, and start install there", dir));
		EXPECT_EQ(files_in(dir.file(folder)), with_data ? 3 : 1);
		if (with_data) {
			EXPECT_EQ(dir.read(folder + "/" + data), head);
		}
	}
}

// The tool run by the shell in dir, its streams as redirect sends them.
run_result run_redirected(const temp_folder &dir, const std::string &redirect)
{
	std::string command;
	for (const std::string &word : tool().command({}))
		command += "'" + word + "' ";
	std::vector<std::string> environment = tool().environment();
	child_process p({"sh", "-c", command + redirect}, dir.path(), environment);
	p.close_input();
	int status = p.finish();
	return {p.out(), p.err(), status};
}

// Output sent into the tool's own files would become part of the lists:
// nothing is written, the run does not wait, and it says so elsewhere.
TEST(streams, into_the_tool_s_own_files_are_refused)
{
	struct redirect_case {
		const char *redirect;
		const char *file;
		bool told_on_error;
	} cases[] = {
	    {">> data#1.txt", data, true},
	    {">> help#1.txt", help, true},
	    {"2>> dlclist.xml", dlclist, false},
	};
	for (const redirect_case &c : cases) {
		SCOPED_TRACE(c.redirect);
		temp_folder dir;
		lay_data_files(dir);
		dir.write(dlclist, "old pack list\n");
		run_result r = run_redirected(dir, c.redirect);
		EXPECT_EQ(r.status, 1);
		std::string told = message(std::string(c.file) + " in @ is where install's " +
		    (c.told_on_error ? "output goes" : "messages go") +
		    "; send it elsewhere, never into install's own files", dir);
		EXPECT_EQ(c.told_on_error ? r.err : r.out, told);
		EXPECT_EQ(c.told_on_error ? r.out : r.err, "");
		EXPECT_EQ(dir.read(help), "/");
		EXPECT_EQ(dir.read(data), head);
		EXPECT_EQ(dir.read(dlclist), "old pack list\n");
	}
}

// A pack list with a second name, as a game folder's name for it may be:
// both names keep naming the one file, which holds the new list.
TEST(links, a_hard_linked_pack_list_stays_one_file)
{
	temp_folder dir;
	lay_data_files(dir);
	dir.write(dlclist, "old pack list\n");
	fs::create_hard_link(dir.file(dlclist), dir.file("game copy.xml"));
	run_result r = run_tool(dir.path(), "abc\n\n");
	EXPECT_EQ(r.status, 0) << r.err;
	EXPECT_TRUE(fs::equivalent(dir.file(dlclist), dir.file("game copy.xml")));
	EXPECT_EQ(dir.read(dlclist), copied(head) + written(entry("/", "abc") + closing_lines));
	EXPECT_EQ(files_in(dir.path()), 4) << "a file was left behind";
}

// What is told is what is so: a folder as standard input, a working list
// that is a link to nothing.
TEST(messages, say_what_is_so)
{
	if (tool().windows())
		GTEST_SKIP() << "POSIX folders as input and links";
	{
		temp_folder dir;
		lay_data_files(dir);
		run_result r = run_redirected(dir, "< .");
		EXPECT_EQ(r.status, 1);
		EXPECT_EQ(r.err, message("cannot read the folder name: Is a directory; "
		    "type it at the prompt, in a console window or terminal", dir));
		EXPECT_EQ(dir.read(data), head);
	}
	{
		temp_folder dir;
		dir.write(help, "/");
		fs::create_symlink("lists/data#1.txt", dir.file(data));
		run_result r = run_tool(dir.path(), "abc\n\n");
		EXPECT_EQ(r.status, 1);
		EXPECT_EQ(r.err, message("data#1.txt in @ is a link to a file that is not there; "
		    "put the file data#1.txt in its place", dir));
	}
}

// A console that went away takes no more text; the run still does its job.
TEST(console, output_nobody_reads_is_ignored)
{
	temp_folder dir;
	lay_data_files(dir);
	run_result r = run_tool(dir.path(), "abc\n\n", {}, child_process::streams::output_unread);
	EXPECT_EQ(r.status, 0);
	EXPECT_EQ(r.err, "");
	EXPECT_EQ(dir.read(data), head + written(entry("/", "abc")));
	EXPECT_EQ(dir.read(dlclist), copied(head) + written(entry("/", "abc") + closing_lines));
}

// What a terminal shows of a run in dir that registers name: it echoes
// what is typed, and shows every LF as CR LF (left out here).
std::string terminal_screen(const temp_folder &dir, const std::string &name)
{
	child_process p = start_tool(dir.path(), child_process::streams::terminal);
	EXPECT_TRUE(p.read_until("folder: ")) << p.out();
	p.write_input(name + "\n");
	EXPECT_TRUE(p.read_until(pause_prompt)) << p.out();
	p.write_input("\n");
	EXPECT_EQ(p.finish(), 0);
	std::string screen;
	for (char c : p.out())
		if (c != '\r')
			screen += c;
	return screen;
}

// On a terminal the colours change at the two points of the dialogue, and
// the terminal's own colours come back before the tool exits.
TEST(colours, on_a_terminal)
{
	if (tool().windows())
		GTEST_SKIP() << "the Windows build runs COLOR in the command interpreter";
	temp_folder dir;
	lay_data_files(dir);
	const std::string screen = terminal_screen(dir, "abc");
	const std::string white = "\033[40;97m", green = "\033[40;92m", reset = "\033[0m";
	EXPECT_EQ(screen, white + banner + prompt + "abc\n" + two_space_lines + green +
	    closing_block + two_space_lines + pause_prompt + "\n" + reset);
}

// The line that listed a folder already is found wherever the blocks the
// list is read in end: in it, at its start, at its line end; and so is
// one in a comment that a block ends in, which lists nothing.
TEST(registered_twice, the_line_is_found_across_the_blocks_read)
{
	const std::string listed = written(entry("/", "abc"));
	const std::size_t block = 128 * 1024;
	for (bool in_comment : {false, true})
	for (std::size_t before_the_end : {std::size_t{10}, std::size_t{0}, listed.size() - 1}) {
		SCOPED_TRACE(std::to_string(before_the_end) + " bytes of it before a block's end" +
		    (in_comment ? ", in a comment" : ""));
		std::string list = written(head);
		const std::size_t comment_end = block - before_the_end - written("\n").size();
		list += "<!--" + std::string(comment_end - list.size() - 7, ' ') +
		    (in_comment ? "   " : "-->") + written("\n");
		ASSERT_EQ(list.size(), block - before_the_end);
		list += listed + (in_comment ? written("-->\n") + listed : "") +
		    written(entry("/", "abcd") + "<a>" + entry("/", "abc") + "</a>\n");
		temp_folder dir;
		dir.write(help, "/");
		dir.write(data, list);
		run_result r = run_tool(dir.path(), "abc\n\n");
		EXPECT_EQ(r.status, 0) << r.err;
		EXPECT_EQ(r.err, message(std::string("abc was listed already, on line ") +
		    (in_comment ? "8" : "6") + " of data#1.txt, and is listed twice now; to list it "
		    "once, delete one of the two lines in data#1.txt, start install and press Enter "
		    "alone", dir));
	}
}

// A line that starts just before a block's end and goes on past the next
// block, before the line that lists the folder: the reader is asked where
// that line starts only once, in the block it starts in.
TEST(registered_twice, is_found_after_a_line_longer_than_a_block)
{
	const std::size_t block = 128 * 1024;
	std::string list = written(head);
	const std::size_t long_start = block - 10;
	list += "<!--" + std::string(long_start - list.size() - 7 - written("\n").size(), ' ') + "-->" +
	    written("\n");
	ASSERT_EQ(list.size(), long_start);
	list += "<!--" + std::string(2 * block, ' ') + "-->" + written("\n" + entry("/", "abc"));
	temp_folder dir;
	dir.write(help, "/");
	dir.write(data, list);
	run_result r = run_tool(dir.path(), "abc\n\n");
	EXPECT_EQ(r.status, 0) << r.err;
	EXPECT_EQ(r.err, message("abc was listed already, on line 7 of data#1.txt, and is listed "
	    "twice now; to list it once, delete one of the two lines in data#1.txt, start install "
	    "and press Enter alone", dir));
}

// A folder registered again is told so, with the line that listed it,
// after the closing block, as the last line before the pause, where a
// terminal shows what the run writes on both its streams.
TEST(registered_twice, is_told_after_the_closing_block)
{
	if (tool().windows())
		GTEST_SKIP() << "the terminal of the host";
	temp_folder dir;
	dir.write(help, "/");
	dir.write(data, head + entry("/", "one") + entry("/", "abc") + entry("/", "two"));
	const std::string screen = terminal_screen(dir, "abc");
	const std::string told = message("abc was listed already, on line 6 of data#1.txt, and is "
	    "listed twice now; to list it once, delete one of the two lines in data#1.txt, start "
	    "install and press Enter alone", dir);
	const std::string green = "\033[40;92m";
	EXPECT_NE(screen.find(green + closing_block + two_space_lines + told + pause_prompt),
	    std::string::npos) << screen;
	EXPECT_EQ(dir.read(data), head + entry("/", "one") + entry("/", "abc") + entry("/", "two") +
	    entry("/", "abc"));
}

} // namespace
