// The tool in a terminal, as a user meets it: on Linux a pseudo-terminal,
// and for install.exe the console window that Wine makes of one. Names
// are typed there in several scripts and must reach both files as the
// same characters, in UTF-8.

#include <filesystem>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "expected.h"
#include "pack_list_xml.h"
#include "tool.h"

namespace fs = std::filesystem;

namespace {

// Wine reads the terminal in the encoding that LANG names.
child_process start_in_terminal(const std::string &dir)
{
	std::vector<std::string> environment = tool().environment();
	environment.push_back("LANG=C.UTF-8");
	return child_process(tool().command({}), dir, environment,
	    child_process::streams::terminal);
}

// The template "/" and the shipped working list, as the tool writes text.
void lay_shipped_files(const temp_folder &dir)
{
	dir.write(help, "/");
	dir.write(data, written(head));
}

const char prompt_text[] = "[Step3] :Type here the name of the folder:";

// Enter sends CR, as a keyboard does. Wine's console takes the keys
// itself once it reads a line; a CR typed before then would reach it as
// the terminal's LF.
void type_line(child_process &p, const std::string &text)
{
	if (tool().windows()) {
		ASSERT_TRUE(p.wait_for_raw_mode()) << screen_text(p.out());
	}
	p.write_input(text + "\r");
}

// All of what a terminal showed on one line, however it wrapped it.
std::string unwrapped(const std::string &output)
{
	std::string text;
	for (char c : screen_text(output))
		if (c != '\n')
			text += c;
	return text;
}

struct typed_name {
	const char *title;
	std::string name;
};

void PrintTo(const typed_name &t, std::ostream *os)
{
	*os << t.title;
}

class typed : public testing::TestWithParam<typed_name> {};

TEST_P(typed, name_reaches_both_files_as_typed)
{
	const std::string &name = GetParam().name;
	temp_folder dir;
	lay_shipped_files(dir);
	child_process p = start_in_terminal(dir.path());
	ASSERT_TRUE(p.read_until_shown(prompt_text)) << screen_text(p.out());
	type_line(p, name);
	ASSERT_TRUE(p.read_until_shown(pause_prompt)) << screen_text(p.out());
	type_line(p, "");
	EXPECT_EQ(p.finish(), 0) << screen_text(p.out());

	std::string screen = unwrapped(p.out());
	EXPECT_NE(screen.find("success!! 90% of the job is done!"), std::string::npos) << screen;
	std::string entries = written(entry("/", name));
	EXPECT_EQ(dir.read(data), written(head) + entries);
	std::string pack_list = dir.read(dlclist).value_or("");
	EXPECT_EQ(pack_list, written(head) + entries + written(closing_lines));
	EXPECT_EQ(pack_list_items(pack_list),
	    std::vector<std::string>({"platform:/dlcPacks/mpBeach/", "dlcpacks:/" + name + "/"}));
}

INSTANTIATE_TEST_SUITE_P(scripts, typed, testing::Values(
    typed_name{"accented_Latin", "Caf\xc3\xa9 \xc3\xa0 l'\xc3\xa9t\xc3\xa9"},
    typed_name{"CJK", "\xe5\x90\x8d\xe5\x89\x8d \xed\x95\x9c\xea\xb8\x80"},
    typed_name{"beyond_the_BMP", "pack \xf0\x9f\x98\x80\xf0\x9f\x8e\xae"}),
    [](const testing::TestParamInfo<typed_name> &info) { return std::string(info.param.title); });

// The folder's name in a message reads as the system gives it.
TEST(message, names_a_folder_in_any_script)
{
	temp_folder dir;
	std::string folder = dir.file("Mods \xc3\xa9 \xe5\x90\x8d");
	fs::create_directory(folder);
	dir.write("Mods \xc3\xa9 \xe5\x90\x8d/" + std::string(help), "/");
	child_process p = start_in_terminal(folder);
	ASSERT_TRUE(p.read_until_shown(pause_prompt)) << screen_text(p.out());
	type_line(p, "");
	EXPECT_EQ(p.finish(), 1);

	std::string shown_folder = dir.as_tool_sees_it() +
	    (tool().windows() ? "\\" : "/") + "Mods \xc3\xa9 \xe5\x90\x8d";
	std::string reason = tool().windows() ? "File not found" : "No such file or directory";
	std::string line = "install: cannot open data#1.txt in " + shown_folder + ": " + reason +
	    "; start install in the folder that holds help#1.txt and data#1.txt";
	EXPECT_NE(unwrapped(p.out()).find(line), std::string::npos) << screen_text(p.out());
	EXPECT_FALSE(fs::exists(folder + "/" + data));
	EXPECT_FALSE(fs::exists(folder + "/" + dlclist));
}

// A second Enter pressed with the name, or a pasted second line, does
// not end the pause: the last lines stay until a key pressed after them.
TEST(pause, waits_for_an_enter_pressed_after_it)
{
	temp_folder dir;
	lay_shipped_files(dir);
	child_process p = start_in_terminal(dir.path());
	ASSERT_TRUE(p.read_until_shown(prompt_text)) << screen_text(p.out());
	type_line(p, "abc\r");
	ASSERT_TRUE(p.read_until_shown(pause_prompt)) << screen_text(p.out());
	std::this_thread::sleep_for(std::chrono::milliseconds(tool().windows() ? 1000 : 300));
	EXPECT_TRUE(p.running()) << screen_text(p.out());
	type_line(p, "");
	EXPECT_EQ(p.finish(), 0) << screen_text(p.out());
	EXPECT_EQ(dir.read(data), written(head) + written(entry("/", "abc")));
}

// Ctrl+C at the prompt ends the run, and the new pack list it made for
// the name goes with it.
TEST(interrupt, ctrl_c_at_the_prompt_leaves_nothing)
{
	temp_folder dir;
	lay_shipped_files(dir);
	child_process p = start_in_terminal(dir.path());
	ASSERT_TRUE(p.read_until_shown(prompt_text)) << screen_text(p.out());
	if (tool().windows()) {
		ASSERT_TRUE(p.wait_for_raw_mode()) << screen_text(p.out());
	}
	EXPECT_TRUE(new_pack_list_of(p.pid(), dir.path())) << "no new pack list made before the prompt";
	EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), {}), files_at_the_prompt(2))
	    << "the new pack list has a name before it is whole";
	p.write_input("\x03");
	EXPECT_NE(p.finish(), 0);
	EXPECT_EQ(dir.read(data), written(head));
	EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), {}), 2) << "a file was left behind";
}

// Ctrl+C typed at moments from the check of the list to the end of the
// rebuild: the run ends, with the entry in both files or in neither.
TEST(interrupt, ctrl_c_leaves_files_that_agree)
{
	const std::string before = long_list(1000000);
	// Under Wine the rebuild of this list takes some hundred milliseconds.
	const int step_ms = tool().windows() ? 100 : 2;
	int registered = 0;
	for (int i = 0; i < 6; i++) {
		SCOPED_TRACE("Ctrl+C after " + std::to_string(i * step_ms) + " ms");
		temp_folder dir;
		dir.write(help, "/");
		dir.write(data, before);
		child_process p = start_in_terminal(dir.path());
		ASSERT_TRUE(p.read_until_shown(prompt_text)) << screen_text(p.out());
		type_line(p, "abc");
		std::this_thread::sleep_for(std::chrono::milliseconds(i * step_ms));
		p.write_input("\x03");
		EXPECT_NE(p.finish(), 0);

		std::optional<std::string> list = dir.read(data);
		if (list == before) {
			EXPECT_EQ(unwrapped(p.out()).find("success!!"), std::string::npos);
			EXPECT_FALSE(fs::exists(dir.file(dlclist)));
		} else {
			registered++;
			expect_bytes(list, before + written(entry("/", "abc")));
			expect_bytes(dir.read(dlclist), copied(*list) + written(closing_lines));
			// Stopped after the registration, the run showed its closing
			// block; stopped during it, it says that the folder is in.
			// Wine's console may show a run's last lines well after the
			// run ended, on a machine busy with other tests.
			const std::string stopped = "install: the run was stopped once abc was registered; do "
			    "not register it again, but copy the folder into dlcpacks and put dlclist.xml into "
			    "the game, as README.txt says";
			if (unwrapped(p.out()).find("success!!") == std::string::npos)
				(void)p.read_until_shown("install: the run was stopped", std::chrono::seconds(5));
			std::string screen = unwrapped(p.out());
			EXPECT_TRUE(screen.find("success!!") != std::string::npos ||
			    screen.find(stopped) != std::string::npos) << screen;
		}
		EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), {}), list == before ? 2 : 3)
		    << "a file was left behind";
	}
	std::printf("registered before Ctrl+C took effect: %d of 6\n", registered);
}

} // namespace
