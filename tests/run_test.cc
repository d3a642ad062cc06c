// End to end: the built executable in a fresh folder, its standard input
// fed, its console text and every file it leaves compared byte for byte.

#include <cctype>
#include <csignal>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "expected.h"
#include "pack_list_xml.h"
#include "tool.h"

namespace fs = std::filesystem;

namespace {

// How a file stands before and after a run.
struct file_state {
	enum kind_t { absent, text, folder, full_device } kind = absent;
	std::string bytes;

	static file_state none() { return {}; }
	static file_state holding(const std::string &b) { return {text, b}; }
	static file_state a_folder() { return {folder, ""}; }
	// A link to /dev/full: it opens, and every write to it fails.
	static file_state full() { return {full_device, ""}; }
};

void lay(const temp_folder &dir, const std::string &name, const file_state &state)
{
	switch (state.kind) {
	case file_state::absent: break;
	case file_state::text: dir.write(name, state.bytes); break;
	case file_state::folder: fs::create_directory(dir.file(name)); break;
	case file_state::full_device: fs::create_symlink("/dev/full", dir.file(name)); break;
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
	case file_state::full_device: EXPECT_TRUE(fs::is_symlink(status)); break;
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
};

void PrintTo(const run_case &c, std::ostream *os)
{
	*os << c.title;
}

std::string message(const std::string &text, const temp_folder &dir)
{
	std::string out = "install: ";
	for (char c : text)
		out += c == '@' ? dir.as_tool_sees_it() : std::string(1, c);
	return written(out + "\n");
}

// A folder where a file was expected: Windows will not open it at all,
// while elsewhere it opens and then fails to read or write.
std::string folder_error(const std::string &native_doing,
    const std::string &windows_doing, const std::string &name)
{
	if (tool().windows())
		return "cannot " + windows_doing + " " + name + " in @: Permission denied";
	return "cannot " + native_doing + " " + name + " in @: Is a directory";
}

std::vector<run_case> run_cases()
{
	using fs_ = file_state;
	const fs_ slash = fs_::holding("/");
	const fs_ list = fs_::holding(head);
	const std::string long_name(100000, 'x');
	const bool windows = tool().windows();

	std::vector<run_case> cases = {
	    {"main run", slash, list, fs_::none(), "abc\n\n",
	        entry("/", "abc"), "", {{"dlcpacks:/abc/"}}},
	    {"input ends after the name", slash, list, fs_::none(), "abc\n",
	        entry("/", "abc"), "", {{"dlcpacks:/abc/"}}},
	    {"input ends without a line end", slash, list, fs_::none(), "abc",
	        entry("/", "abc"), "", {{"dlcpacks:/abc/"}}},
	    {"CR LF ends the typed line", slash, list, fs_::none(), "abc\r\n\r\n",
	        entry("/", "abc"), "", {{"dlcpacks:/abc/"}}},
	    {"a lone CR stays in the name", slash, list, fs_::none(), "a\rb\n\n",
	        entry("/", "a\rb"), "", std::nullopt},
	    {"spaces around the name stay", slash, list, fs_::none(), "  my pack \n\n",
	        entry("/", "  my pack "), "", {{"dlcpacks:/  my pack /"}}},
	    {"markup characters are escaped", slash, list, fs_::none(), "R&D <new> pack\n\n",
	        entry("/", "R&amp;D &lt;new&gt; pack"), "", {{"dlcpacks:/R&D <new> pack/"}}},
	    {"non ASCII name", slash, list, fs_::none(), "caf\xc3\xa9 \xe6\xbc\xa2\n\n",
	        entry("/", "caf\xc3\xa9 \xe6\xbc\xa2"), "", {{"dlcpacks:/caf\xc3\xa9 \xe6\xbc\xa2/"}}},
	    {"bytes that are not UTF-8 stay", slash, list, fs_::none(), "p\xff\x01q\n\n",
	        entry("/", "p\xff\x01q"), "", std::nullopt},
	    {"very long name", slash, list, fs_::none(), long_name + "\n\n",
	        entry("/", long_name), "", {{"dlcpacks:/" + long_name + "/"}}},
	    {"arguments change nothing", slash, list, fs_::none(), "abc\n\n",
	        entry("/", "abc"), "", {{"dlcpacks:/abc/"}}, {"--help", "two words", "-"}},
	    {"earlier entries stay", slash, fs_::holding(head + entry("/", "old")), fs_::none(), "new\n\n",
	        entry("/", "new"), "", {{"dlcpacks:/old/", "dlcpacks:/new/"}}},
	    {"the same name twice is listed twice", slash, fs_::holding(head + entry("/", "abc")), fs_::none(),
	        "abc\n\n", entry("/", "abc"), "", {{"dlcpacks:/abc/", "dlcpacks:/abc/"}}},
	    {"stale longer pack list is replaced", slash, list, fs_::holding(std::string(20000, 'z') + "\n"),
	        "abc\n\n", entry("/", "abc"), "", {{"dlcpacks:/abc/"}}},
	    {"working list with CR LF line ends", slash,
	        fs_::holding("<?xml version=\"1.0\"?>\r\n<SMandatoryPacksData>\r\n        <Paths>\r\n"),
	        fs_::none(), "abc\n\n", entry("/", "abc"), "", {{"dlcpacks:/abc/"}}},
	    {"empty template appends nothing", fs_::holding(""), list, fs_::none(), "abc\n\n",
	        "", "", std::vector<std::string>{}},
	    {"empty template and empty working list", fs_::holding(""), fs_::holding(""), fs_::none(),
	        "abc\n\n", "", "", std::nullopt},
	    {"working list without a final line end", fs_::holding(""),
	        fs_::holding(head + entry("/", "abc").substr(0, entry("/", "abc").size() - 1)),
	        fs_::none(), "new\n\n", "", "", {{"dlcpacks:/abc/"}}},
	    {"template of three characters", fs_::holding("/|-"), list, fs_::none(), "abc\n\n",
	        entry("/", "abc") + entry("|", "abc") + entry("-", "abc"), "",
	        {{"dlcpacks:/abc/", "dlcpacks:|abc|", "dlcpacks:-abc-"}}},
	    {"template with a line end", fs_::holding("/\n"), list, fs_::none(), "abc\n\n",
	        entry("/", "abc") + entry("\n", "abc"), "",
	        {{"dlcpacks:/abc/", "dlcpacks:\nabc\n"}}},
	    // Windows text mode reads the template's CR LF as one line feed.
	    {"template with a CR LF line end", fs_::holding("/\r\n"), list, fs_::none(), "abc\n\n",
	        windows ? entry("/", "abc") + entry("\n", "abc")
	                : entry("/", "abc") + entry("\r", "abc") + entry("\n", "abc"),
	        "", std::nullopt},

	    {"Enter alone registers nothing", slash, list, fs_::none(), "\n\n",
	        "", "no folder name was typed"},
	    {"CR LF alone registers nothing", slash, list, fs_::none(), "\r\n\r\n",
	        "", "no folder name was typed"},
	    {"input closed at once registers nothing", slash, list, fs_::none(), "",
	        "", "no folder name was typed"},
	    {"template missing", fs_::none(), list, fs_::none(), "abc\n\n",
	        "", "cannot open help#1.txt in @: No such file or directory"},
	    {"working list missing", slash, fs_::none(), fs_::holding("old list\n"), "abc\n\n",
	        "", "cannot open data#1.txt in @: No such file or directory"},
	    {"both data files missing", fs_::none(), fs_::none(), fs_::none(), "abc\n\n",
	        "", "cannot open help#1.txt in @: No such file or directory"},
	    {"template is a folder", fs_::a_folder(), list, fs_::none(), "abc\n\n",
	        "", folder_error("read", "open", help)},
	    {"working list is a folder", slash, fs_::a_folder(), fs_::none(), "abc\n\n",
	        "", folder_error("read", "open", data)},
	    // The entries already appended are taken out again.
	    {"pack list is a folder", slash, list, fs_::a_folder(), "abc\n\n",
	        "", folder_error("create", "create", dlclist)},
	};
	if (!windows) {
		cases.push_back({"working list on a full disk", slash, fs_::full(), fs_::none(),
		    "abc\n\n", "", "cannot append to data#1.txt in @: No space left on device"});
		cases.push_back({"pack list on a full disk", slash, list, fs_::full(),
		    "abc\n\n", "", "cannot write dlclist.xml in @: No space left on device"});
	}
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
		EXPECT_EQ(r.out, failure_console());
		EXPECT_EQ(r.err, message(c.error, dir));
		expect_state(dir, data, c.working_list);
		expect_state(dir, dlclist, c.pack_list);
		return;
	}
	EXPECT_EQ(r.status, 0);
	EXPECT_EQ(r.out, success_console());
	EXPECT_EQ(r.err, "");
	const std::string &before = c.working_list.bytes;
	expect_state(dir, data, file_state::holding(before + written(c.entries)));
	std::string expected_pack_list = copied(before) + written(c.entries + closing_lines);
	expect_state(dir, dlclist, file_state::holding(expected_pack_list));
	if (c.items) {
		EXPECT_EQ(pack_list_items(dir.read(dlclist).value_or("")), c.items);
	}
}

std::string test_name(const testing::TestParamInfo<run_case> &info)
{
	std::string name;
	for (char c : info.param.title)
		name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
	return name;
}

INSTANTIATE_TEST_SUITE_P(cases, run, testing::ValuesIn(run_cases()), test_name);

// The case table above builds its expectations; here they are spelt out.
TEST(run_literally, main_run_bytes)
{
	temp_folder dir;
	dir.write(help, "/");
	dir.write(data, head);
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
	    "                <Item>dlcpacks:/abc/</Item>\n"
	    "        </Paths>\n"
	    "</SMandatoryPacksData>\n"));
}

TEST(run_literally, two_runs_in_a_row)
{
	temp_folder dir;
	dir.write(help, "/");
	dir.write(data, head);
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
	    std::vector<std::string>({"dlcpacks:/first/", "dlcpacks:/second/"}));
}

TEST(pause, waits_for_a_further_enter_with_the_files_complete)
{
	temp_folder dir;
	dir.write(help, "/");
	dir.write(data, head);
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

TEST(pause, failed_run_still_waits)
{
	temp_folder dir;
	dir.write(help, "/");
	child_process p = start_tool(dir.path());
	p.write_input("abc\n");
	ASSERT_TRUE(p.read_until(pause_prompt)) << p.out();
	std::this_thread::sleep_for(std::chrono::milliseconds(300));
	EXPECT_TRUE(p.running());
	p.write_input("\n");
	EXPECT_EQ(p.finish(), 1);
	EXPECT_EQ(p.out(), failure_console());
}

// A console that went away takes no more text; the run still does its job.
TEST(console, output_nobody_reads_is_ignored)
{
	temp_folder dir;
	dir.write(help, "/");
	dir.write(data, head);
	run_result r = run_tool(dir.path(), "abc\n\n", {}, child_process::streams::output_unread);
	EXPECT_EQ(r.status, 0);
	EXPECT_EQ(r.err, "");
	EXPECT_EQ(dir.read(data), head + written(entry("/", "abc")));
	EXPECT_EQ(dir.read(dlclist), copied(head) + written(entry("/", "abc") + closing_lines));
}

// On a terminal the colours change at the two points of the dialogue, and
// the terminal's own colours come back before the tool exits.
TEST(colours, on_a_terminal)
{
	if (tool().windows())
		GTEST_SKIP() << "the Windows build runs COLOR in the command interpreter";
	temp_folder dir;
	dir.write(help, "/");
	dir.write(data, head);
	child_process p = start_tool(dir.path(), child_process::streams::terminal);
	ASSERT_TRUE(p.read_until("folder: ")) << p.out();
	p.write_input("abc\n");
	ASSERT_TRUE(p.read_until(pause_prompt)) << p.out();
	p.write_input("\n");
	EXPECT_EQ(p.finish(), 0);

	// The terminal echoes what is typed and shows every LF as CR LF.
	std::string screen;
	for (char c : p.out())
		if (c != '\r')
			screen += c;
	const std::string white = "\033[40;97m", green = "\033[40;92m", reset = "\033[0m";
	EXPECT_EQ(screen, white + banner + "abc\n" + two_space_lines + green +
	    closing_block + two_space_lines + pause_prompt + "\n" + reset);
}

} // namespace

int main(int argc, char **argv)
{
	std::signal(SIGPIPE, SIG_IGN);
	testing::InitGoogleTest(&argc, argv);
	start_tool_environment();
	int result = RUN_ALL_TESTS();
	stop_tool_environment();
	return result;
}
