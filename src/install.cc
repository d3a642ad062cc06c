// install: registers one pack folder in the game's pack list.

#include <cstdio>
#include <filesystem>
#include <string>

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
	{0, "[Step3] :Type here the name of the folder:", 1},
};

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
// bare LF, and a CR anywhere else stays.
std::string read_folder_name()
{
	std::string name;
	int c;
	while ((c = std::getchar()) != EOF && c != '\n')
		name += static_cast<char>(c);
	if (c == '\n' && !name.empty() && name.back() == '\r')
		name.pop_back();
	return name;
}

void wait_for_enter()
{
	std::fputs("Press ENTER to continue...", stdout);
	std::fflush(stdout);
	if (std::feof(stdin))
		return;
	int c;
	while ((c = std::getchar()) != EOF && c != '\n')
		;
}

std::string current_folder()
{
	std::error_code ec;
	try {
		std::filesystem::path folder = std::filesystem::current_path(ec);
		if (!ec)
			return folder.string();
	} catch (...) {
		// A folder name this console cannot show.
	}
	return ".";
}

void report(const file_failure &failure)
{
	std::fprintf(stderr, "install: cannot %s %s in %s: %s\n", failure.doing,
	    failure.file, current_folder().c_str(),
	    failure.error.message().c_str());
}

// Adds the folder's entries to the working list and rebuilds the pack
// list from it. A run that fails leaves the working list as it found it,
// so that running again after a fix does not list the folder twice.
bool register_folder(const std::string &folder_name)
{
	if (folder_name.empty()) {
		std::fputs("install: no folder name was typed\n", stderr);
		return false;
	}
	working_list_mark before;
	auto failure = append_pack_entries(folder_name, before);
	if (!failure)
		failure = rebuild_pack_list();
	if (!failure)
		return true;
	report(*failure);
	if (auto restore_failure = restore_working_list(before))
		report(*restore_failure);
	return false;
}

} // namespace

int main()
{
	prepare_console();
	set_console_colour("COLOR 0F");
	show_banner();
	std::string folder_name = read_folder_name();
	bool registered = register_folder(folder_name);
	if (registered) {
		show_line(two_spaces);
		show_line(two_spaces);
		set_console_colour("COLOR 0A");
		show_closing_block();
	}
	wait_for_enter();
	restore_console_colour();
	return registered ? 0 : 1;
}
