// install: registers one pack folder in the game's pack list.

#include <algorithm>
#include <cstdio>
#include <new>
#include <string>
#include <unordered_set>
#include <vector>

#include "console.h"
#include "entry_rules.h"
#include "file_names.h"
#include "files.h"
#include "pack_list.h"
#include "working_list.h"
#include "xml_text.h"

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

// Instead of the closing block, where Enter alone had the pack list
// written anew: after a game update, or once an entry was taken out.
const console_line written_anew_block[] = {
	{14, underscores, 12},
	{17, "dlclist.xml was written anew from data#1.txt,", 18},
	{31, "with no new entry.", 31},
	{34, "NOW DO THIS:", 34},
	{26, "put dlclist with OPENIV at:", 27},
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

void show_closing_block(bool written_anew)
{
	if (written_anew) {
		for (const console_line &line : written_anew_block)
			show_line(line);
	} else {
		for (const console_line &line : closing_block)
			show_line(line);
	}
	show_line(two_spaces);
	show_line(two_spaces);
}

// The line typed, without its line end. A line too long for any folder
// name is read to its end but not kept. Enter alone asks for the pack
// list written anew, with no new entry: written_anew.
maybe_problem read_folder_name(std::string &name, bool &written_anew)
{
	bool longer = false;
	const bool line_ended = read_input_line(&name, folder_line_limit, longer);
	if (int e = input_error(); e != 0 && name.empty())
		return problem{"cannot read the folder name: " + system_reason(e),
		    "type it at the prompt, in a console window or terminal"};
	written_anew = line_ended && !longer && (name.empty() || name == "\r");
	if (written_anew)
		return std::nullopt;
	if (auto verdict = folder_name_in_line(name, longer))
		return verdict;
	return std::nullopt;
}

problem out_of_memory()
{
	return problem{"there is not enough memory for install to go on", retry_advice};
}

// Only a key pressed once the pause is shown ends it: a second Enter
// pressed with the name, or a pasted second line, would close a window
// before its last lines could be read.
void wait_for_enter()
{
	discard_typed_ahead();
	std::fputs("Press ENTER to continue...", stdout);
	std::fflush(stdout);
	bool longer;
	read_input_line(nullptr, 0, longer);
}

// The working list judged, and copied into a new pack list as it is,
// where the one made last no longer holds it.
maybe_problem prepare_pack_list(working_list &list, new_pack_list &pack_list,
    bool before_the_prompt)
{
	if (pack_list.holds_list(list.unchanged()))
		return std::nullopt;
	text_copy *copy = nullptr;
	if (auto trouble = pack_list.make(copy))
		return trouble;
	if (auto trouble = list.check(copy))
		return trouble;
	return pack_list.made(list.judged(), before_the_prompt);
}

// Everything a registration needs of the data files: the working list
// open, locked and fit to make a pack list the game can read, the entry
// template's separators, and a pack list that can be written, made
// ready beside the old one with the working list in it. Once the name
// is in, a stop waits from the moment the pack list is rebuilt.
maybe_problem look_at_data_files(working_list &list, new_pack_list &pack_list,
    std::string &separators, bool registering)
{
	if (auto trouble = list.open_and_lock())
		return trouble;
	if (auto trouble = read_entry_template(separators))
		return trouble;
	if (auto trouble = check_pack_list())
		return trouble;
	if (registering)
		defer_interrupts();
	return prepare_pack_list(list, pack_list, !registering);
}

// The cause first, without advice that says nothing was changed, then
// what could not be undone.
maybe_problem undo_append(working_list &list, maybe_problem trouble)
{
	if (auto cut_back_trouble = list.cut_back()) {
		show_message(cause_of(*trouble));
		return cut_back_trouble;
	}
	return trouble;
}

// The new pack list is finished first (made, with the working list in
// it, before the prompt); the entries are then added to the working list
// and at once the new pack list takes the old one's place, so that the
// two files agree at every moment but between those two calls. A pack
// list written over is written again without the entries where they
// cannot be added.
maybe_problem add_entries(working_list &list, new_pack_list &pack_list,
    const std::string &entries)
{
	if (auto trouble = pack_list.write(list.judged(), entries))
		return trouble;
	const char *advice = pack_list.written_over() ? written_again_advice : retry_advice;
	if (auto trouble = list.append(entries, advice)) {
		if (auto not_written_again = pack_list.write_without_entries(list.judged()))
			show_message(message_of(*not_written_again));
		return undo_append(list, trouble);
	}
	if (auto trouble = pack_list.put_in_place())
		return undo_append(list, trouble);
	return std::nullopt;
}

// What a run that was told to stop while it registered says once it has
// shown the outcome: it ends without the pause, and a user who missed
// the closing block might register the folder again.
std::string stopped_once_done(const std::string &folder_name, bool written_anew)
{
	if (written_anew)
		return std::string("install: the run was stopped once ") + pack_list_name + " was "
		    "written anew from " + working_list_name + "; put it into the game, as README.txt says";
	return "install: the run was stopped once " + folder_name + " was registered; do not "
	    "register it again, but copy the folder into dlcpacks and put " + pack_list_name +
	    " into the game, as README.txt says";
}

// All under the lock and after the data files are checked again, since
// they may have changed while the user typed. A run that fails, or is
// told to stop, leaves both files as it found them or as they are meant
// to be: never with the entries in one and not the other. A stop waits
// until the outcome is shown. Written anew, the pack list gets no entry.
// The list stays open where the run registered: what is left to tell
// comes after the closing block.
maybe_problem register_folder(working_list &list, new_pack_list &pack_list,
    const std::string &folder_name, bool written_anew, std::string &entries)
{
	std::string separators;
	maybe_problem trouble = look_at_data_files(list, pack_list, separators, true);
	if (!trouble) {
		try {
			entries = written_anew ? "" : pack_entries(separators, folder_name);
			trouble = add_entries(list, pack_list, entries);
		} catch (const std::bad_alloc &) {
			trouble = undo_append(list, out_of_memory());
		}
	}
	if (trouble)
		(void)list.close();
	return trouble;
}

// "a on line 4, b on line 9 and 2 more": the first ten, in their order.
std::string packs_shown(std::vector<const old_pack *> &packs)
{
	std::sort(packs.begin(), packs.end(), [](const old_pack *a, const old_pack *b) {
		return a->line < b->line;
	});
	const std::size_t shown = std::min<std::size_t>(packs.size(), 10);
	std::string text;
	for (std::size_t i = 0; i < shown; i++) {
		if (i > 0)
			text += i + 1 == shown && shown == packs.size() ? " and " : ", ";
		text += name_shown(trimmed_item_text(packs[i]->text)) + " on line " +
		    std::to_string(packs[i]->line);
	}
	if (shown < packs.size())
		text += " and " + std::to_string(packs.size() - shown) + " more";
	return text;
}

// What the old pack list listed that the new one does not, in one line,
// or nothing: a pack added to it by hand, or one taken out of the
// working list on purpose, which this confirms.
maybe_problem dropped_packs(const old_listing &old, const std::unordered_set<std::string> &kept_keys)
{
	if (!old.differs)
		return std::nullopt;
	if (!old.whole)
		return problem{std::string(pack_list_name) + " was not what " + working_list_name +
		    " makes, and listed more than the " + std::to_string(most_old_packs) + " packs that "
		    "install compares: it may have listed packs that it does not list now",
		    std::string("see that ") + working_list_name + " lists every pack you want"};
	std::vector<const old_pack *> dropped;
	for (const auto &[key, pack] : old.by_key)
		if (kept_keys.count(key) == 0)
			dropped.push_back(&pack);
	if (dropped.empty())
		return std::nullopt;
	const bool one = dropped.size() == 1;
	return problem{std::string(pack_list_name) + " listed " + (one ? std::string("a pack") :
	    std::to_string(dropped.size()) + " packs") + " that it does not list now: " +
	    packs_shown(dropped), std::string(one ? "if you still want it, add it" :
	    "if you still want them, add them") + " to " + working_list_name +
	    ", start install and press Enter alone"};
}

// What one more reading of the working list tells, once both files
// hold the entries: the line of an Item that names the folder of this
// run's entries already (0 where none does), and which of the old pack
// list's packs the new one lists.
struct second_look {
	int error = 0;
	std::uint64_t listed_on = 0;
	std::unordered_set<std::string> kept_keys;
};

second_look look_again(working_list &list, const old_listing &old,
    const std::vector<std::string> &entry_texts)
{
	second_look look;
	const std::string entry = entry_texts.empty() ? "" : entry_texts.front();
	for (const std::string &text : entry_texts)
		if (std::string key = item_key(text); old.by_key.count(key) != 0)
			look.kept_keys.insert(std::move(key));
	// Until every pack of the old list is found in the new one.
	auto comparing = [&] {
		return old.differs && old.whole && look.kept_keys.size() < old.by_key.size();
	};
	bool compare = comparing();
	if (entry.empty() && !compare)
		return look;
	look.error = list.read_items([&](std::string_view text, std::uint64_t line) {
		if (look.listed_on == 0 && !entry.empty() && names_same_pack_folder(text, entry))
			look.listed_on = line;
		if (compare) {
			std::string key = item_key(text);
			if (old.by_key.count(key) != 0)
				look.kept_keys.insert(std::move(key));
			compare = comparing();
		}
		return compare || (look.listed_on == 0 && !entry.empty());
	});
	return look;
}

// What failed once both files held the entries, which changed neither.
std::string failed_afterwards(const std::string &folder_name, bool written_anew,
    const problem &failure, const std::string &advice)
{
	return message_of(problem{(written_anew ? std::string(pack_list_name) + " is written anew" :
	    folder_name + " is registered in " + working_list_name + " and " + pack_list_name) +
	    ", though afterwards install " + cause_of(failure).substr(sizeof "install:"), advice});
}

// What the player is to know once both files hold the entries: that the
// folder was listed already, that the old pack list listed packs the new
// one does not, and a reading or a close that failed then: the lines
// that stand last before the pause, and whether something failed.
bool after_the_block(working_list &list, const old_listing &old, const std::string &folder_name,
    const std::string &entries, std::vector<std::string> &lines)
{
	const bool written_anew = entries.empty();
	const second_look look = look_again(list, old, entry_texts(entries));
	if (look.error != 0) {
		lines.push_back(failed_afterwards(folder_name, written_anew,
		    file_problem("read", working_list_name, look.error, ""), std::string("it cannot tell "
		    "whether ") + (written_anew ? "" : "the folder was listed already, or whether ") +
		    pack_list_name + " listed packs that it does not list now: see that " +
		    working_list_name + " lists every pack you want"));
	} else {
		if (look.listed_on != 0)
			lines.push_back(message_of(problem{folder_name + " was listed already, on line " +
			    std::to_string(look.listed_on) + " of " + working_list_name + ", and is listed "
			    "twice now", std::string("to list it once, delete one of the two lines in ") +
			    working_list_name + ", start install and press Enter alone"}));
		if (maybe_problem dropped = dropped_packs(old, look.kept_keys))
			lines.push_back(message_of(*dropped));
	}
	maybe_problem closed = list.close();
	if (closed)
		lines.push_back(failed_afterwards(folder_name, written_anew, *closed, written_anew ?
		    std::string("put it into the game, as README.txt says") :
		    std::string("do not register it again, but see that the last lines of ") +
		    working_list_name + " are its entries"));
	return look.error != 0 || closed;
}

// Before the user types anything, so that a run started in the wrong
// folder says so at once. The lock goes with the list, before the prompt.
maybe_problem look_before_the_prompt(working_list &list, new_pack_list &pack_list)
{
	// Where Windows unpacked a zip to run what it holds: it empties that
	// folder later, and every registration made there with it.
	const std::string folder = current_folder();
	const char extract[] = "extract the whole zip into a folder of your own, such as Documents, "
	    "and start install there";
	if (inside_a_zip(folder))
		return problem{folder + " is named like a zip: a zip opened without extracting it "
		    "runs from a temporary folder, which is emptied later with every registration made "
		    "there", extract};
	if (in_temporary_folder(folder))
		return problem{folder + " is in the temporary folder, which Windows empties, with "
		    "every registration made there", extract};
	std::string separators;
	maybe_problem trouble = look_at_data_files(list, pack_list, separators, false);
	// Nothing was written to it yet: how its close went changes nothing.
	(void)list.close();
	pack_list.let_go_of_old();
	return trouble;
}

void show_success(bool written_anew)
{
	show_line(two_spaces);
	show_line(two_spaces);
	set_console_colour(console_colour::light_green);
	show_closing_block(written_anew);
}

// Which of the tool's own files a standard stream goes into, if one.
const char *own_file_of(int stream)
{
	for (const char *name : {working_list_name, entry_template_name, pack_list_name})
		if (stream_is_file(stream, name))
			return name;
	return nullptr;
}

// Output sent into the tool's own files (install >> data#1.txt) would
// become part of the lists: nothing is written there, and the run ends
// at once, saying so on the other stream where that goes elsewhere.
bool output_goes_into_own_files()
{
	const char *output = own_file_of(1), *messages = own_file_of(2);
	if (output == nullptr && messages == nullptr)
		return false;
	const char advice[] = "send it elsewhere, never into install's own files";
	if (messages == nullptr)
		show_message(message_of(content_problem(output, "is where install's output goes", advice)));
	else if (output == nullptr)
		std::fputs((message_of(content_problem(messages, "is where install's messages go", advice)) +
		    "\n").c_str(), stdout);
	return true;
}

} // namespace

int main()
{
	note_run_folder();
	prepare_console();
	if (output_goes_into_own_files())
		return 1;
	set_console_colour(console_colour::bright_white);
	show_banner();
	maybe_problem trouble;
	std::string stopped_line, folder_name, entries;
	std::vector<std::string> told_after;
	bool written_anew = false;
	new_pack_list pack_list;
	working_list list;
	try {
		trouble = look_before_the_prompt(list, pack_list);
		if (!trouble) {
			show_line(prompt);
			trouble = read_folder_name(folder_name, written_anew);
			if (!trouble)
				trouble = register_folder(list, pack_list, folder_name, written_anew, entries);
			if (!trouble)
				stopped_line = stopped_once_done(folder_name, written_anew);
		}
	} catch (const std::bad_alloc &) {
		trouble = out_of_memory();
	}
	bool failed_after = false;
	if (trouble) {
		// A run that failed, or whose name was refused, leaves no new list.
		pack_list.discard();
		show_message(message_of(*trouble));
	} else {
		show_success(written_anew);
		try {
			failed_after = after_the_block(list, pack_list.old_packs(), folder_name, entries,
			    told_after);
		} catch (const std::bad_alloc &) {
			told_after.push_back(message_of(out_of_memory()));
		}
		for (const std::string &line : told_after)
			show_message(line);
	}
	allow_interrupts(stopped_line);
	wait_for_enter();
	restore_console_colour();
	return trouble || failed_after ? 1 : 0;
}
