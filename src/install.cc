// install: registers one pack folder in the game's pack list.

#include <cstdio>
#include <string>

#include "checks.h"
#include "console.h"
#include "pack_list.h"
#include "working_list.h"

namespace {

struct console_line {
	int lead;
	const char *text;
	int trail;
};

const char underscores[] = "______________________________________________________";

const console_line banner[] = {
	{20, "[OSKAVEL]", 10},
	{35, "By: QUINTARO", 22},
	{2, "", 0},
	{15, "_Welcome to the OSKAVEL_:", 1},
	{6, "", 0},
	{6, "", 0},
};

const console_line prompt = {0, "[Step3] :Type here the name of the folder:", 1};

const console_line closing_block[] = {
	{14, underscores, 12},
	{27, "success!! 90% of the job is done!", 20},
	{33, "FROM NOW-ON DO THIS:", 27},
	{16, "1-copy past that folder you took the name from, in", 14},
	{18, "the dlcpacks shortcut you created.", 28},
	{16, "2-and put dlclist with OPENIV at:", 31},
	{25, "[mods/update/update.rpf/common/data]", 19},
	{41, "ENJOY!", 33},
	{14, underscores, 12},
};

const console_line two_spaces = {2, "", 0};

// Every line is flushed as it is written, so that the console shows it
// before the tool goes on; failed writes to the console are ignored.
void show_line(const console_line &line)
{
	std::string text(line.lead, ' ');
	text += line.text;
	text.append(line.trail, ' ');
	text += '\n';
	std::fputs(text.c_str(), stdout);
	std::fflush(stdout);
}

void show_banner()
{
	for (const console_line &line : banner)
		show_line(line);
}

void show_closing_block()
{
	for (const console_line &line : closing_block)
		show_line(line);
	show_line(two_spaces);
	show_line(two_spaces);
}

// The line typed, without its line end; a CR LF ends it as well as a
// bare LF.
std::string read_folder_name()
{
	std::string name;
	if (read_input_line(&name) && !name.empty() && name.back() == '\r')
		name.pop_back();
	return name;
}

void wait_for_enter()
{
	std::fputs("Press ENTER to continue...", stdout);
	std::fflush(stdout);
	read_input_line(nullptr);
}

// Looks at the data files before the user types anything, so that a run
// started in the wrong folder says so at once. The lock goes with list.
maybe_problem look_at_data_files()
{
	file list;
	std::string separators;
	return check_data_files(list, separators);
}

// Adds the folder's entries to the working list and rebuilds the pack
// list from it, all under the lock and after the data files are checked
// again, since they may have changed while the user typed. A run that
// fails, or is told to stop, leaves both files as it found them or as
// they are meant to be: never with the entries in one and not the other.
maybe_problem register_folder(const std::string &folder_name)
{
	file list;
	std::string separators;
	if (auto trouble = check_data_files(list, separators))
		return trouble;
	defer_interrupts();
	std::uint64_t size_before = 0;
	auto trouble = append_pack_entries(list, separators, folder_name, size_before);
	if (!trouble)
		trouble = rebuild_pack_list(list);
	if (trouble) {
		// The cause first, then what could not be undone.
		if (auto cut_back_trouble = cut_back_working_list(list, size_before)) {
			show_message(trouble->line);
			trouble = cut_back_trouble;
		}
	}
	int closed = list.close();
	if (closed != 0 && !trouble)
		trouble = file_problem("close", working_list_name, closed,
		    "see whether its last lines are this run's entries");
	allow_interrupts();
	return trouble;
}

void show_success()
{
	show_line(two_spaces);
	show_line(two_spaces);
	set_console_colour("COLOR 0A");
	show_closing_block();
}

} // namespace

int main()
{
	prepare_console();
	set_console_colour("COLOR 0F");
	show_banner();
	maybe_problem trouble = look_at_data_files();
	if (!trouble) {
		show_line(prompt);
		std::string folder_name = read_folder_name();
		trouble = check_folder_name(folder_name);
		if (!trouble)
			trouble = register_folder(folder_name);
	}
	if (trouble)
		show_message(trouble->line);
	else
		show_success();
	wait_for_enter();
	restore_console_colour();
	return trouble ? 1 : 0;
}
