// Runs that must lose nothing: several at once in one folder, runs told
// to stop half way, a disk that fills up, a folder locked by another run,
// a pack list that is a link. Every loop here is bounded.

#include <algorithm>
#include <csignal>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "expected.h"
#include "pack_list_xml.h"
#include "tool.h"

namespace fs = std::filesystem;

namespace {

std::string entries_of(const std::string &separators, const std::string &name)
{
	std::string entries;
	for (char c : separators)
		entries += entry(std::string(1, c), name);
	return written(entries);
}

// The tool started as the user nobody, in nobody's group alone: a user
// whom a file's permissions can keep out, as they do not keep out root.
std::vector<std::string> tool_as_nobody()
{
	std::vector<std::string> command = tool().command({});
	command.insert(command.begin(), {"setpriv", "--reuid=nobody", "--regid=nogroup",
	    "--clear-groups"});
	return command;
}

// What each name in the folder is: a file, a link, a FIFO, a device.
std::map<std::string, fs::file_type> kinds_in(const temp_folder &dir)
{
	std::map<std::string, fs::file_type> kinds;
	for (const auto &entry : fs::directory_iterator(dir.path()))
		kinds[entry.path().filename().string()] = fs::symlink_status(entry.path()).type();
	return kinds;
}


// Each run's entries, whole and once, after the list as it was, in the
// order the runs took the lock; and the pack list the whole working list.
void expect_each_registered_once(const temp_folder &dir, const std::string &before,
    std::vector<std::string> blocks)
{
	std::string list = dir.read(data).value_or("");
	ASSERT_EQ(list.substr(0, before.size()), before);
	std::string added = list.substr(before.size());
	std::sort(blocks.begin(), blocks.end());
	bool found = false;
	do {
		std::string all;
		for (const std::string &block : blocks)
			all += block;
		found = found || all == added;
	} while (!found && std::next_permutation(blocks.begin(), blocks.end()));
	EXPECT_TRUE(found) << "entries torn, lost or doubled:\n"
	    << testing::PrintToString(added.substr(0, 400));
	expect_bytes(dir.read(dlclist), copied(list) + written(closing_lines));
	EXPECT_EQ(files_in(dir.path()), 3) << "a file was left behind";
}

TEST(together, runs_started_at_once_each_register_once)
{
	// Under Wine a long template makes many writes per run.
	const bool windows = tool().windows();
	const std::string separators = windows ? std::string(200, '/') : "/";
	// Small enough that the last run gets the lock well within its 8 s on
	// a busy machine.
	const std::string before = long_list(windows ? 20000 : 100000);
	const int runs = 3;
	for (int round = 0; round < (windows ? 3 : 5); round++) {
		SCOPED_TRACE("round " + std::to_string(round));
		temp_folder dir;
		dir.write(help, separators);
		dir.write(data, before);
		std::vector<std::unique_ptr<child_process>> started;
		std::vector<std::string> blocks;
		for (int i = 0; i < runs; i++) {
			std::string name = "run" + std::to_string(i);
			started.push_back(std::make_unique<child_process>(tool().command({}),
			    dir.path(), tool().environment()));
			started.back()->write_input(name + "\n\n");
			started.back()->close_input();
			blocks.push_back(entries_of(separators, name));
		}
		for (auto &p : started) {
			EXPECT_EQ(p->finish(), 0) << p->err();
			EXPECT_EQ(p->out(), success_console());
			EXPECT_EQ(p->err(), "");
		}
		expect_each_registered_once(dir, before, blocks);
	}
}

// The name of a run's new pack list, or nothing where there is none.
std::optional<std::string> new_pack_list_name(const std::string &folder)
{
	for (const auto &entry : fs::directory_iterator(folder)) {
		std::string name = entry.path().filename().string();
		if (name.rfind("dlclist.xml.new-", 0) == 0)
			return name;
	}
	return std::nullopt;
}

// The size of the new pack list that the run p made, or nothing where
// there is none.
std::optional<std::uintmax_t> new_pack_list_size(const child_process &p, const std::string &folder)
{
	std::optional<std::string> at = new_pack_list_of(p.pid(), folder);
	std::error_code ec;
	std::uintmax_t size = at ? fs::file_size(*at, ec) : 0;
	if (!at || ec)
		return std::nullopt;
	return size;
}

// An entry added to the working list while the user types: the run
// makes its new pack list again once the name is in, inside its
// registration. Sends the name, and waits until the run is in there,
// where its new pack list holds less than the copy it made before the
// prompt; false if the run got past that first (the working list has
// grown) or ended. What the list holds before the run's entries is in
// edited.
bool send_name_into_the_registration(const temp_folder &dir, child_process &p,
    std::string &edited)
{
	const std::uintmax_t prepared = new_pack_list_size(p, dir.path()).value_or(0);
	edited = dir.read(data).value_or("") + entry("/", "edited");
	dir.write(data, edited);
	const auto size_before = fs::file_size(dir.file(data));
	p.write_input("abc\n");
	auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
	for (;;) {
		if (new_pack_list_size(p, dir.path()).value_or(prepared) < prepared)
			return true;
		std::error_code ec;
		if (std::chrono::steady_clock::now() > give_up || fs::file_size(dir.file(data), ec) !=
		    size_before || !p.running())
			return false;
	}
}

// The tool run in dir under strace, one kind of call made to fail or
// wait as inject says in strace's words ("delay_exit=1500000:when=3"),
// only those on path where one is given.
child_process tool_with(const temp_folder &dir, const std::string &call, const std::string &inject,
    const char *path = nullptr)
{
	std::vector<std::string> command = {"strace", "--quiet=all", "-o", "/dev/null"};
	if (path != nullptr)
		command.insert(command.end(), {"-P", path});
	command.insert(command.end(), {"-e", "trace=" + call, "-e", "inject=" + call + ":" + inject,
	    tool().path});
	return child_process(command, dir.path(), {});
}

// The tool's process, where p is a command that runs it (strace,
// unshare): a child of p's that runs the tool's executable (strace first
// starts children of its own, to try what the system lets it do); 0
// where none came within a few seconds.
int child_of(const child_process &p)
{
	const std::string children = "/proc/" + std::to_string(p.pid()) + "/task/" +
	    std::to_string(p.pid()) + "/children";
	const fs::path tool_path = fs::canonical(tool().path);
	for (int i = 0; i < 500; i++) {
		std::istringstream pids(read_file(children).value_or(""));
		for (int pid; pids >> pid;) {
			std::error_code ec;
			if (fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec) == tool_path)
				return pid;
		}
		std::this_thread::sleep_for(std::chrono::milliseconds(10));
	}
	return 0;
}

// The run as the first process of a PID namespace, as in a container,
// where a signal's default action ends nothing: a signal at the prompt
// still ends the run, and removes its new pack list, so that a second
// run, which gets the same process number, finds its own.
TEST(interrupt, at_the_prompt_ends_the_first_process_of_a_namespace)
{
	if (tool().windows())
		GTEST_SKIP() << "POSIX process numbers";
	if (geteuid() != 0)
		GTEST_SKIP() << "needs root, to make a PID namespace";
	temp_folder dir;
	lay_data_files(dir);
	dir.write(dlclist, "old\n");
	child_process p({"unshare", "-fp", "--mount-proc", tool().path}, dir.path(),
	    tool().environment());
	ASSERT_TRUE(p.read_until(written(prompt))) << p.err();
	const int tool_pid = child_of(p);
	ASSERT_GT(tool_pid, 0);
	ASSERT_EQ(kill(tool_pid, SIGTERM), 0);
	auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(5);
	while (p.running() && std::chrono::steady_clock::now() < give_up)
		std::this_thread::sleep_for(std::chrono::milliseconds(10));
	EXPECT_FALSE(p.running()) << "the run went on after the signal";
	p.close_input();
	const int status = p.finish();
	EXPECT_TRUE(status == 128 + SIGTERM || status == -SIGTERM) << status;
	EXPECT_EQ(dir.read(dlclist), "old\n");
	EXPECT_EQ(files_in(dir.path()), 3) << "a file was left behind";

	child_process second({"unshare", "-fp", "--mount-proc", tool().path}, dir.path(),
	    tool().environment());
	second.write_input("abc\n\n");
	second.close_input();
	EXPECT_EQ(second.finish(), 0) << second.err();
	EXPECT_EQ(dir.read(data), head + entry("/", "abc"));
	EXPECT_EQ(dir.read(dlclist), head + entry("/", "abc") + closing_lines);
	EXPECT_EQ(files_in(dir.path()), 3) << "a file was left behind";
}

// A signal in the moment after the new pack list gets its name, before
// it takes the old one's place (the moment made long with strace): the
// signal waits until the registration is done, and the run leaves
// nothing behind. Natively the name comes only then, after the entries
// were added to the working list.
TEST(interrupt, as_the_new_list_gets_its_name_leaves_nothing)
{
	if (tool().windows())
		GTEST_SKIP() << "strace sees the host's calls";
	temp_folder dir;
	lay_data_files(dir);
	child_process p = tool_with(dir, "linkat", "delay_exit=500000");
	ASSERT_TRUE(p.read_until(written(prompt))) << p.err();
	EXPECT_FALSE(new_pack_list_name(dir.path())) << "the new list has a name at the prompt";
	p.write_input("abc\n");
	auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
	while (!new_pack_list_name(dir.path()) && std::chrono::steady_clock::now() < give_up)
		std::this_thread::sleep_for(std::chrono::milliseconds(5));
	ASSERT_TRUE(new_pack_list_name(dir.path())) << "the new list got no name";
	const int tool_pid = child_of(p);
	ASSERT_GT(tool_pid, 0);
	ASSERT_EQ(kill(tool_pid, SIGTERM), 0);
	p.close_input();
	p.finish();
	EXPECT_EQ(dir.read(data), head + entry("/", "abc"));
	EXPECT_EQ(dir.read(dlclist), head + entry("/", "abc") + closing_lines);
	EXPECT_EQ(files_in(dir.path()), 3) << "a file was left behind";
}

// A signal while the entries are added and the pack list rebuilt waits
// for the end of that; one at any other moment ends the run at once.
// Either way the run ends by the signal, the entry is in both files or
// in neither, and nothing is left behind.
TEST(interrupt, at_any_moment_leaves_files_that_agree)
{
	if (tool().windows())
		GTEST_SKIP() << "Wine handles the host's signals itself";
	// Long enough that the registration lasts some milliseconds.
	const std::string before = long_list(600000);
	const std::string old_pack_list = "old pack list\n";
	const int signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
	std::mt19937 random(20261216);
	std::uniform_int_distribution<int> delay_us(0, 8000);
	int registered = 0, aimed = 0;
	for (int i = 0; i < 24; i++) {
		int sig = signals[i % 4];
		// Aimed at the registration, at a random moment after the name,
		// or before it.
		bool aim = i % 3 == 0, before_the_name = i % 3 == 2;
		SCOPED_TRACE("try " + std::to_string(i) + ", signal " + std::to_string(sig));
		temp_folder dir;
		dir.write(help, "/");
		dir.write(data, before);
		dir.write(dlclist, old_pack_list);
		child_process p = start_tool(dir.path());
		ASSERT_TRUE(p.read_until(prompt)) << p.err();
		std::string listed = before;
		bool in_window = aim && send_name_into_the_registration(dir, p, listed);
		if (!aim && !before_the_name) {
			p.write_input("abc\n");
			std::this_thread::sleep_for(std::chrono::microseconds(delay_us(random)));
		}
		p.send_signal(sig);
		EXPECT_EQ(p.finish(), -sig);

		std::string list = dir.read(data).value_or("");
		if (list == listed) {
			EXPECT_FALSE(in_window) << "the signal inside the registration did not wait";
			EXPECT_EQ(p.out().find("success!!"), std::string::npos);
			expect_bytes(dir.read(dlclist), old_pack_list);
		} else {
			registered++;
			expect_bytes(list, listed + entry("/", "abc"));
			expect_bytes(dir.read(dlclist), list + closing_lines);
		}
		aimed += in_window;
		EXPECT_EQ(files_in(dir.path()), 3) << "a file was left behind";
	}
	EXPECT_GE(aimed, 1) << "no signal reached the registration";
	std::printf("registered before the signal took effect: %d of 24, %d signalled inside it\n",
	    registered, aimed);
}

// Killed outright, at any moment: the files agree, but for the instant
// between the append to the working list and the replacement of the
// pack list, where the new list, if it has a name yet, is left whole
// beside the old one; the next run makes them agree, and leaves nothing
// behind, the killed run's new pack list included. Under Wine the next
// run gets the killed one's process number.
TEST(kill, at_any_moment_leaves_files_that_agree)
{
	const bool windows = tool().windows();
	const std::string before = long_list(windows ? 100000 : 300000);
	const std::string old_pack_list = "old pack list\n";
	std::mt19937 random(1612);
	const int tries = windows ? 6 : 16;
	int registered = 0, aimed = 0, between = 0;
	for (int i = 0; i < tries; i++) {
		SCOPED_TRACE("try " + std::to_string(i));
		temp_folder dir;
		dir.write(help, "/");
		dir.write(data, before);
		dir.write(dlclist, old_pack_list);
		std::string listed = before;
		{
			child_process p = start_tool(dir.path());
			ASSERT_TRUE(p.read_until(written(prompt))) << p.err();
			if (i % 2 == 0) {
				aimed += send_name_into_the_registration(dir, p, listed);
			} else {
				p.write_input("abc\n");
				std::this_thread::sleep_for(std::chrono::microseconds(random() % 20000));
			}
			p.send_signal(SIGKILL);
			p.finish();
		}
		end_every_run();
		std::string list = dir.read(data).value_or("");
		std::optional<std::string> pack_list = dir.read(dlclist);
		if (list == listed) {
			expect_bytes(pack_list, old_pack_list);
		} else {
			registered++;
			expect_bytes(list, listed + written(entry("/", "abc")));
			std::optional<std::string> left = new_pack_list_name(dir.path());
			if (pack_list == old_pack_list) {
				between++;
				pack_list = left ? dir.read(*left) : copied(list) + written(closing_lines);
			}
			expect_bytes(pack_list, copied(list) + written(closing_lines));
		}

		run_result next = run_tool(dir.path(), "next\n\n");
		EXPECT_EQ(next.status, 0) << next.err;
		list += written(entry("/", "next"));
		expect_bytes(dir.read(data), list);
		expect_bytes(dir.read(dlclist), copied(list) + written(closing_lines));
		EXPECT_EQ(files_in(dir.path()), 3) << "a file was left behind";
	}
	EXPECT_GE(aimed, 1) << "no kill reached the registration";
	std::printf("registered before the kill: %d of %d, %d killed inside it, %d between the "
	    "two files\n", registered, tries, aimed, between);
}

// A second run registers while the first waits at its prompt: the list
// the first copied before its prompt is no more the list, and its pack
// list must be made from the list as it is now, both entries in it.
TEST(together, a_run_at_its_prompt_writes_the_list_as_it_is_now)
{
	temp_folder dir;
	lay_data_files(dir);
	child_process first = start_tool(dir.path());
	ASSERT_TRUE(first.read_until(written(prompt))) << first.err();
	run_result second = run_tool(dir.path(), "second\n\n");
	EXPECT_EQ(second.status, 0) << second.err;
	first.write_input("first\n\n");
	first.close_input();
	EXPECT_EQ(first.finish(), 0) << first.err();
	std::string list = head + written(entry("/", "second") + entry("/", "first"));
	EXPECT_EQ(dir.read(data), list);
	EXPECT_EQ(dir.read(dlclist), copied(list) + written(closing_lines));
	EXPECT_EQ(files_in(dir.path()), 3) << "a file was left behind";
}

// Another program cuts the working list short as the run reads it
// before the prompt, once the copy has written some (the Windows build
// reads a long list where the system maps it, and under Wine a page past
// the new end raises a fault): the run refuses, and leaves the cut list
// and nothing else behind.
TEST(cut_short, as_the_list_is_read_the_run_refuses)
{
	const std::string before = long_list(1000000);
	const std::string cut = before.substr(0, 1000);
	const int tries = 5;
	int cut_while_read = 0;
	for (int i = 0; i < tries; i++) {
		SCOPED_TRACE("try " + std::to_string(i));
		temp_folder dir;
		dir.write(help, "/");
		dir.write(data, before);
		child_process p = start_tool(dir.path());
		auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
		while (new_pack_list_size(p, dir.path()).value_or(0) == 0 && p.running() &&
		    std::chrono::steady_clock::now() < give_up) {
		}
		fs::resize_file(dir.file(data), cut.size());
		p.write_input("abc\n\n");
		p.close_input();
		const int status = p.finish();
		// On a busy machine the cut may come only once the list was read
		// whole: the cut list, which is one, gets the entry.
		if (status == 0) {
			EXPECT_EQ(dir.read(data), cut + written("\n" + entry("/", "abc")));
			EXPECT_EQ(dir.read(dlclist), copied(cut + "\n" + entry("/", "abc")) +
			    written(closing_lines));
			continue;
		}
		EXPECT_EQ(status, 1) << p.err();
		const std::string err = p.err();
		EXPECT_NE(err.find("data#1.txt in "), std::string::npos) << err;
		EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
		cut_while_read += err.find("cannot read data#1.txt") != std::string::npos ||
		    err.find("changed while install read it") != std::string::npos;
		EXPECT_EQ(dir.read(data), cut);
		EXPECT_FALSE(fs::exists(dir.file(dlclist)));
		EXPECT_EQ(files_in(dir.path()), 2) << "a file was left behind";
	}
	std::printf("cut while the list was read: %d of %d\n", cut_while_read, tries);
	EXPECT_GE(cut_while_read, 1) << "no cut came while the list was read";
}

// Another program cuts the working list back to a line start while the
// run reads it once the name is in (it changed at the prompt, so it is
// read again): what was read up to there is a list a pack list can be
// made of, but not the list the entries would be appended to. The run
// refuses, and the pack list it had is kept.
TEST(cut_short, at_a_line_start_once_the_name_is_in_the_run_refuses)
{
	const std::string small = long_list(10), before = long_list(1000000);
	const std::string cut = long_list(20);
	const std::string old_pack_list = "old pack list\n";
	const int tries = 3;
	int cut_while_read = 0;
	for (int i = 0; i < tries; i++) {
		SCOPED_TRACE("try " + std::to_string(i));
		temp_folder dir;
		dir.write(help, "/");
		dir.write(data, small);
		dir.write(dlclist, old_pack_list);
		child_process p = start_tool(dir.path());
		ASSERT_TRUE(p.read_until(written(prompt))) << p.err();
		dir.write(data, before);
		const std::uintmax_t prepared = new_pack_list_size(p, dir.path()).value_or(0);
		p.write_input("abc\n\n");
		auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
		while (new_pack_list_size(p, dir.path()).value_or(0) <= prepared + 4096 && p.running() &&
		    std::chrono::steady_clock::now() < give_up) {
		}
		fs::resize_file(dir.file(data), cut.size());
		p.close_input();
		const int status = p.finish();
		if (p.err().find("changed while install read it") == std::string::npos)
			continue;
		cut_while_read++;
		EXPECT_EQ(status, 1);
		EXPECT_EQ(std::count(p.err().begin(), p.err().end(), '\n'), 1) << p.err();
		EXPECT_EQ(dir.read(data), cut);
		expect_bytes(dir.read(dlclist), old_pack_list);
		EXPECT_EQ(files_in(dir.path()), 3) << "a file was left behind";
	}
	EXPECT_GE(cut_while_read, 1) << "no cut came while the list was read";
}

// The new pack list made beside the old one, changed by someone else
// while the run waits at its prompt (another member of a shared folder,
// a sync tool): cut short, or another file put in its place. The run
// puts nothing in place, and leaves the other file alone.
TEST(prepared, a_new_list_changed_at_the_prompt_is_not_put_in_place)
{
	enum change { cut_short, replaced, linked };
	for (change how : {cut_short, replaced, linked}) {
		SCOPED_TRACE(how == cut_short ? "cut short" : how == replaced ? "replaced" :
		    "a link to it in its place");
		// Windows renames the file the run holds, not what its name leads to.
		if (how == linked && tool().windows())
			continue;
		temp_folder dir;
		dir.write(help, "/");
		const std::string before = long_list(2000);
		dir.write(data, before);
		dir.write(dlclist, "old\n");
		child_process p = start_tool(dir.path());
		ASSERT_TRUE(p.read_until(written(prompt))) << p.err();
		std::optional<std::string> made = new_pack_list_name(dir.path());
		// Natively nobody can reach a file that has no name.
		if (!tool().windows()) {
			EXPECT_FALSE(made) << "the new list has a name at the prompt";
			p.write_input("abc\n\n");
			p.close_input();
			EXPECT_EQ(p.finish(), 0) << p.err();
			continue;
		}
		ASSERT_TRUE(made);
		if (how == replaced) {
			dir.write("other", "another program's file\n");
			fs::rename(dir.file("other"), dir.file(*made));
		} else if (how == linked) {
			fs::rename(dir.file(*made), dir.file("moved"));
			fs::create_symlink("moved", dir.file(*made));
		} else {
			fs::resize_file(dir.file(*made), 100);
		}
		p.write_input("abc\n\n");
		p.close_input();
		EXPECT_EQ(p.finish(), 1);
		EXPECT_EQ(p.err(), message("dlclist.xml in @ cannot be written: another program changed the "
		    "new list install made beside it while install waited; run install again once nothing "
		    "else writes that folder", dir));
		expect_bytes(dir.read(data), before);
		expect_bytes(dir.read(dlclist), "old\n");
		if (how == replaced) {
			EXPECT_EQ(dir.read(*made), "another program's file\n");
		}
		if (how == linked) {
			EXPECT_TRUE(fs::is_symlink(fs::symlink_status(dir.file(*made))));
		}
		EXPECT_EQ(files_in(dir.path()), how == cut_short ? 3 : how == replaced ? 4 : 5)
		    << "a file was left behind";
	}
}

// Under a folder's default ACL that grants another user what is made
// in it, and a umask that takes nothing away, that user cannot open the
// new pack list in the moment before it gets the old list's rights (made
// long with strace): natively it has no name then, and the run's own
// handle to it is not theirs to follow.
TEST(prepared, another_user_cannot_open_the_new_list_before_it_has_its_rights)
{
	if (tool().windows())
		GTEST_SKIP() << "strace sees the host's calls";
	if (geteuid() != 0)
		GTEST_SKIP() << "needs root, to try as another user";
	temp_folder dir;
	lay_data_files(dir);
	dir.write(dlclist, "old pack list\n");
	fs::permissions(dir.path(), fs::perms::all);
	ASSERT_EQ(std::system(("setfacl -d -m u:1001:rw '" + dir.path() + "'").c_str()), 0);
	child_process p({"strace", "-qq", "-o", "/dev/null", "-e", "trace=fchmod", "-e",
	    "inject=fchmod:delay_enter=1500000", "sh", "-c", "umask 000; exec \"$0\"", tool().path},
	    dir.path(), {});
	const int tool_pid = child_of(p);
	ASSERT_GT(tool_pid, 0);
	auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
	while (!new_pack_list_of(tool_pid, dir.path()) && std::chrono::steady_clock::now() < give_up)
		std::this_thread::sleep_for(std::chrono::milliseconds(5));
	std::optional<std::string> made = new_pack_list_of(tool_pid, dir.path());
	ASSERT_TRUE(made) << "no new pack list made before the prompt";
	std::this_thread::sleep_for(std::chrono::milliseconds(200));
	std::vector<std::string> tried = {*made};
	for (const auto &entry : fs::directory_iterator(dir.path())) {
		std::string name = entry.path().filename().string();
		if (name != help && name != data && name != dlclist)
			tried.push_back(entry.path().string());
	}
	for (const std::string &path : tried) {
		SCOPED_TRACE(path);
		child_process other({"setpriv", "--reuid=1001", "--regid=1001", "--clear-groups", "sh",
		    "-c", "exec 3>>\"$0\"", path}, "/", {});
		other.close_input();
		EXPECT_NE(other.finish(), 0) << "another user opened the new list to write it";
	}
	ASSERT_TRUE(p.read_until(written(prompt))) << p.err();
	p.write_input("abc\n\n");
	p.close_input();
	EXPECT_EQ(p.finish(), 0) << p.err();
	EXPECT_EQ(dir.read(dlclist), head + entry("/", "abc") + closing_lines);
}

// On Windows no other program may write the new pack list while the run
// waits at its prompt: opening it to write is refused.
TEST(prepared, a_new_list_is_held_against_writes)
{
	if (!tool().windows())
		GTEST_SKIP() << "Windows' sharing of open files";
	temp_folder dir;
	lay_data_files(dir);
	dir.write(dlclist, "old\n");
	child_process p = start_tool(dir.path());
	ASSERT_TRUE(p.read_until(written(prompt))) << p.err();
	std::optional<std::string> made = new_pack_list_name(dir.path());
	ASSERT_TRUE(made);
	EXPECT_THROW(hold_file(dir, *made, "write", 1), std::runtime_error)
	    << "another program opened the new list to write it";
	p.write_input("abc\n\n");
	p.close_input();
	EXPECT_EQ(p.finish(), 0) << p.err();
	EXPECT_EQ(dir.read(dlclist), copied(head) + written(entry("/", "abc") + closing_lines));
}

// A run killed at its prompt leaves its new pack list under Wine, where
// it has a name, which a second run started meanwhile leaves alone,
// since the first one holds it; the next run after the kill removes it.
// Natively a file without a name goes with the run.
TEST(kill, at_the_prompt_leaves_a_file_the_next_run_removes)
{
	temp_folder dir;
	lay_data_files(dir);
	child_process first = start_tool(dir.path());
	ASSERT_TRUE(first.read_until(written(prompt))) << first.err();
	ASSERT_EQ(files_in(dir.path()), files_at_the_prompt(2));
	run_result second = run_tool(dir.path(), "second\n\n");
	EXPECT_EQ(second.status, 0) << second.err;
	EXPECT_EQ(files_in(dir.path()), files_at_the_prompt(3))
	    << "the first run's new pack list was taken";
	first.send_signal(SIGKILL);
	first.finish();
	end_every_run();
	// Under Wine the loader's death reaches the program as its console
	// going away, which it may still answer by removing the file.
	if (!tool().windows()) {
		EXPECT_EQ(files_in(dir.path()), 3) << "a killed run left a file";
	}
	run_result next = run_tool(dir.path(), "next\n\n");
	EXPECT_EQ(next.status, 0) << next.err;
	EXPECT_EQ(dir.read(data), head + written(entry("/", "second") + entry("/", "next")));
	EXPECT_EQ(files_in(dir.path()), 3) << "the killed run's new pack list is left";
}

TEST(interrupt, gives_the_terminal_its_colours_back)
{
	if (tool().windows())
		GTEST_SKIP() << "the Windows build runs COLOR in the command interpreter";
	for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
		SCOPED_TRACE("signal " + std::to_string(sig));
		temp_folder dir;
		lay_data_files(dir);
		child_process p = start_tool(dir.path(), child_process::streams::terminal);
		ASSERT_TRUE(p.read_until("folder: "));
		p.send_signal(sig);
		p.finish();
		const std::string reset = "\033[0m";
		ASSERT_GE(p.out().size(), reset.size());
		EXPECT_EQ(p.out().substr(p.out().size() - reset.size()), reset);
		EXPECT_EQ(dir.read(data), head);
	}
}

// A tmpfs of a few pages mounted on a fresh folder, for as long as the
// test runs; only root may mount one.
class small_disk {
public:
	// Nothing is mounted for an empty folder name.
	explicit small_disk(const std::string &folder) : folder_(folder)
	{
		if (folder.empty() || geteuid() != 0)
			return;
		child_process p({"mount", "-t", "tmpfs", "-o", "size=16m", "tmpfs", folder}, "/", {});
		p.close_input();
		mounted_ = p.finish() == 0;
	}
	~small_disk()
	{
		if (!mounted_)
			return;
		child_process p({"umount", folder_}, "/", {});
		p.close_input();
		p.finish();
	}
	bool mounted() const { return mounted_; }

	// Fills the disk, then frees bytes of it again.
	void fill_but(std::size_t bytes) const
	{
		std::string filler = folder_ + "/filler";
		{
			std::ofstream f(filler, std::ios::binary);
			std::string block(4096, 'f');
			while (f.write(block.data(), block.size()))
				;
		}
		std::error_code ec;
		fs::resize_file(filler, fs::file_size(filler) - bytes, ec);
	}

private:
	std::string folder_;
	bool mounted_ = false;
};

std::string disk_full()
{
	return tool().windows() ? "Disk full" : "No space left on device";
}

const std::string write_advice = "nothing was changed, run install again once that is fixed";

// A disk with room for some bytes more: too few for the new pack list,
// which the run knows before the prompt, since it copies the working
// list while the user types; or just enough for it and none for the
// entry the working list gets.
struct full_disk_case {
	const char *title;
	std::size_t room;
	const char *doing;
	bool before_the_prompt;
};

TEST(full_disk, a_failed_write_changes_nothing)
{
	// Lists of one block read and of many, each block written into the
	// new pack list as it is judged.
	for (int entries : {1000, 6000, 12000, 64000, 82000}) {
		SCOPED_TRACE(std::to_string(entries) + " entries");
		// A list that fills its last page, so that an entry needs a new one.
		std::string before = long_list(entries);
		before += std::string(4096 - before.size() % 4096 - 1, ' ') + "\n";
		const std::string previous = "previous pack list\n";
		const std::size_t pack_list_pages = before.size() / 4096 + 1;
		const full_disk_case cases[] = {
		    {"no room for the new pack list", std::min<std::size_t>(256 * 1024, before.size() / 2),
		        "write dlclist.xml", true},
		    {"room for the new pack list alone", pack_list_pages * 4096, "append to data#1.txt", false},
		};
		for (const full_disk_case &c : cases) {
			SCOPED_TRACE(c.title);
			temp_folder dir;
			small_disk disk(dir.path());
			if (!disk.mounted())
				GTEST_SKIP() << "needs root, to mount a small tmpfs";
			dir.write(help, "/");
			dir.write(data, before);
			dir.write(dlclist, previous);
			disk.fill_but(c.room);

			// Nothing is left behind while the run waits for Enter either.
			child_process p = start_tool(dir.path());
			p.write_input("abc\n");
			ASSERT_TRUE(p.read_until(pause_prompt)) << p.err();
			EXPECT_EQ(files_in(dir.path()), 4) << "a file is left while the run waits";
			p.write_input("\n");
			p.close_input();
			EXPECT_EQ(p.finish(), 1);
			EXPECT_EQ(p.out(), c.before_the_prompt ? refused_console() : failure_console());
			EXPECT_EQ(p.err(), written(std::string("install: cannot ") + c.doing + " in " +
			    dir.as_tool_sees_it() + ": " + disk_full() + "; " + write_advice + "\n"));
			expect_bytes(dir.read(data), before);
			expect_bytes(dir.read(dlclist), previous);
			EXPECT_EQ(files_in(dir.path()), 4) << "a file was left behind";
		}
	}
}

// A pack list with a second hard link is written in place: room for the
// new list is set aside before a byte of the old one is written over, so
// that a disk without it leaves the old list whole.
TEST(full_disk, a_pack_list_written_in_place_is_kept_whole)
{
	const std::string before = long_list(6000);
	const std::string previous = "previous pack list\n";
	temp_folder dir;
	small_disk disk(dir.path());
	if (!disk.mounted())
		GTEST_SKIP() << "needs root, to mount a small tmpfs";
	dir.write(help, "/");
	dir.write(data, before);
	dir.write(dlclist, previous);
	fs::create_directory(dir.file("game"));
	fs::create_hard_link(dir.file(dlclist), dir.file("game/dlclist.xml"));
	disk.fill_but(64 * 1024);
	run_result r = run_tool(dir.path(), "abc\n\n");
	EXPECT_EQ(r.status, 1);
	EXPECT_EQ(r.out, failure_console());
	EXPECT_EQ(r.err, written("install: cannot write dlclist.xml in " + dir.as_tool_sees_it() +
	    ": " + disk_full() + "; " + write_advice + "\n"));
	expect_bytes(dir.read(data), before);
	expect_bytes(dir.read(dlclist), previous);
}

// The lock another run holds, taken here the way the tool takes it:
// natively with flock, under Wine by a Windows program that locks the
// same byte, for as long as this lives or seconds at the most.
class held_lock {
public:
	held_lock(const temp_folder &dir, double seconds)
	{
		if (tool().windows()) {
			holder_ = hold_file(dir, data, "lock", seconds);
			return;
		}
		fd_ = open(dir.file(data).c_str(), O_RDONLY | O_CLOEXEC);
		if (fd_ < 0 || flock(fd_, LOCK_EX) != 0)
			throw std::runtime_error("cannot lock " + dir.file(data));
	}
	~held_lock() { release(); }
	void release()
	{
		if (fd_ >= 0)
			close(fd_);
		fd_ = -1;
		holder_.reset();
	}

private:
	int fd_ = -1;
	std::unique_ptr<child_process> holder_;
};

TEST(lock, a_second_run_waits_without_a_word)
{
	temp_folder dir;
	lay_data_files(dir);
	held_lock other_run(dir, 60);
	child_process p = start_tool(dir.path());
	p.write_input("abc\n\n");
	p.close_input();
	std::this_thread::sleep_for(std::chrono::seconds(1));
	EXPECT_TRUE(p.running());
	other_run.release();
	EXPECT_EQ(p.finish(), 0);
	EXPECT_EQ(p.out(), success_console());
	EXPECT_EQ(p.err(), "");
	EXPECT_EQ(dir.read(data), head + written(entry("/", "abc")));
}

// A run that waits for the lock waits in the kernel, which hands the
// lock on in turn as soon as it is let go: it asks for it a few times,
// not every few milliseconds of the wait.
TEST(lock, is_waited_for_in_the_kernel)
{
	if (tool().windows())
		GTEST_SKIP() << "strace sees the host's calls";
	temp_folder dir;
	lay_data_files(dir);
	held_lock other_run(dir, 60);
	const std::string trace = dir.file("trace");
	child_process p({"strace", "-qq", "-o", trace, "-e", "trace=flock", tool().path}, dir.path(),
	    {});
	p.write_input("abc\n\n");
	p.close_input();
	std::this_thread::sleep_for(std::chrono::seconds(1));
	EXPECT_TRUE(p.running());
	other_run.release();
	EXPECT_EQ(p.finish(), 0) << p.err();
	EXPECT_EQ(dir.read(data), head + entry("/", "abc"));
	std::ifstream in(trace);
	int asked = 0;
	for (std::string line; std::getline(in, line);)
		asked += line.rfind("flock(", 0) == 0;
	EXPECT_LT(asked, 10) << "the run asked for the lock " << asked << " times in a second";
}

// Two tool folders whose pack lists are links to one file: runs in both
// at once each register, and the pack list is one folder's whole list.
// Hard links have the pack list written in place, under its own lock.
class together_sharing : public testing::TestWithParam<bool> {};

TEST_P(together_sharing, folders_sharing_one_pack_list)
{
	const bool hard = GetParam();
	if (tool().windows() && !hard)
		GTEST_SKIP() << "symbolic links under Wine";
	// Runs of one folder wait for each other at most 8 s: on a busy
	// machine, and under Wine, the last of them must get the list sooner.
	const int runs = tool().windows() ? 8 : 20, entries = tool().windows() ? 20000 : 50000;
	temp_folder dir;
	fs::create_directory(dir.file("game"));
	dir.write("game/dlclist.xml", "old pack list\n");
	for (const char *folder : {"one", "two"}) {
		fs::create_directory(dir.file(folder));
		dir.write(std::string(folder) + "/" + help, "/");
		dir.write(std::string(folder) + "/" + data, long_list(entries));
		if (hard)
			fs::create_hard_link(dir.file("game/dlclist.xml"), dir.file(std::string(folder) + "/" + dlclist));
		else
			fs::create_symlink("../game/dlclist.xml", dir.file(std::string(folder) + "/" + dlclist));
	}
	std::vector<std::unique_ptr<child_process>> started;
	for (int i = 0; i < runs; i++) {
		std::string folder = i % 2 == 0 ? "one" : "two";
		started.push_back(std::make_unique<child_process>(tool().command({}), dir.file(folder),
		    tool().environment()));
		started.back()->write_input("run" + std::to_string(i) + "\n\n");
		started.back()->close_input();
	}
	for (auto &p : started)
		EXPECT_EQ(p->finish(), 0) << p->err();
	std::string pack_list = dir.read("game/dlclist.xml").value_or("");
	EXPECT_TRUE(pack_list == copied(dir.read(std::string("one/") + data).value_or("")) +
	    written(closing_lines) || pack_list == copied(dir.read(std::string("two/") + data).value_or("")) +
	    written(closing_lines)) << "the pack list is neither folder's list";
	EXPECT_EQ(files_in(dir.file("game")), 1) << "a file was left behind";
	for (const char *folder : {"one", "two"})
		EXPECT_EQ(files_in(dir.file(folder)), 3) << "a file was left behind";
}

INSTANTIATE_TEST_SUITE_P(links, together_sharing, testing::Values(false, true),
    [](const testing::TestParamInfo<bool> &info) {
	    return std::string(info.param ? "hard" : "symbolic");
    });

// A new list that a run of another user left, in a folder where each may
// remove only their own files, takes only its name: a run that gets the
// same process number, as every run in a container may, still registers.
TEST(leftover, another_user_s_takes_only_its_name)
{
	if (tool().windows())
		GTEST_SKIP() << "POSIX users and process numbers";
	if (geteuid() != 0)
		GTEST_SKIP() << "needs root, to run the tool as another user in a PID namespace";
	temp_folder dir;
	lay_data_files(dir);
	fs::permissions(dir.path(), fs::perms::all | fs::perms::sticky_bit);
	for (const char *name : {help, data})
		fs::permissions(dir.file(name), fs::perms::all);
	// The tool is the first process of its namespace: its number is 1.
	const std::string leftover = std::string(dlclist) + ".new-1";
	dir.write(leftover, "a stopped run's list\n");
	ASSERT_EQ(chown(dir.file(leftover).c_str(), 65534, 65534), 0);
	std::vector<std::string> command = {"unshare", "-fp", "--mount-proc", "setpriv", "--reuid=1000",
	    "--regid=1000", "--clear-groups", tool().path};
	child_process p(command, dir.path(), tool().environment());
	p.write_input("abc\n\n");
	p.close_input();
	EXPECT_EQ(p.finish(), 0) << p.err();
	EXPECT_EQ(dir.read(data), head + entry("/", "abc"));
	EXPECT_EQ(dir.read(dlclist), head + entry("/", "abc") + closing_lines);
	EXPECT_EQ(dir.read(leftover), "a stopped run's list\n");
	EXPECT_EQ(files_in(dir.path()), 4) << "a file was left behind";
}

// An editor that saves data#1.txt by putting a new file in its place, as
// the run waits for the lock: the run registers in the list that the
// name now names, and builds the pack list from it.
TEST(lock, a_list_replaced_during_the_wait_is_the_one_written)
{
	temp_folder dir;
	lay_data_files(dir);
	const std::string edited = head + entry("/", "edited");
	child_process p = start_tool(dir.path());
	ASSERT_TRUE(p.read_until(written(prompt))) << p.err();
	held_lock other_run(dir, 60);
	p.write_input("abc\n\n");
	p.close_input();
	std::this_thread::sleep_for(std::chrono::seconds(1));
	ASSERT_TRUE(p.running());
	dir.write("saved by an editor", edited);
	fs::rename(dir.file("saved by an editor"), dir.file(data));
	other_run.release();
	EXPECT_EQ(p.finish(), 0) << p.err();
	EXPECT_EQ(p.out(), success_console());
	EXPECT_EQ(dir.read(data), edited + written(entry("/", "abc")));
	EXPECT_EQ(dir.read(dlclist), copied(edited) + written(entry("/", "abc") + closing_lines));
	EXPECT_EQ(files_in(dir.path()), 3) << "a file was left behind";
}

TEST(lock, held_for_long_changes_nothing)
{
	temp_folder dir;
	lay_data_files(dir);
	held_lock other_run(dir, 60);
	run_result r = run_tool(dir.path(), "abc\n\n");
	EXPECT_EQ(r.status, 1);
	EXPECT_EQ(r.out, refused_console());
	EXPECT_EQ(r.err, message("data#1.txt in @ is in use by another run of install; "
	    "let it finish, then run install again", dir));
	EXPECT_EQ(dir.read(data), head);
	EXPECT_FALSE(fs::exists(dir.file(dlclist)));
}

// Other Windows programs hold files open: a scanner for a moment, an
// editor for long. Held a moment, a file makes no difference; held on,
// the run says which program to close and changes nothing.
struct held_case {
	const char *file;
	const char *sharing;
	bool before_the_prompt;
};

const held_case held_cases[] = {
    {dlclist, "read", true},
    {dlclist, "read-write", true},
    {data, "read", true},
    {help, "none", true},
};

// What the run says once it has waited a second for a file: the pack
// list by its whole path, which it writes through every link.
std::string waiting_for(const std::string &file, const temp_folder &dir)
{
	return message("waiting for " + file + (file[0] == '@' ? "" : " in @") +
	    ", which another program holds or Windows keeps from install for now", dir);
}

TEST(held, a_moment_makes_no_difference_and_on_changes_nothing)
{
	if (!tool().windows())
		GTEST_SKIP() << "only Windows programs hold files so";
	for (const held_case &c : held_cases) {
		for (double seconds : {1.5, 30.0}) {
			SCOPED_TRACE(std::string(c.file) + " shared " + c.sharing + " for " +
			    std::to_string(seconds) + " s");
			temp_folder dir;
			lay_data_files(dir);
			dir.write(dlclist, "old pack list\n");
			auto holder = hold_file(dir, c.file, c.sharing, seconds);
			child_process p = start_tool(dir.path());
			p.write_input("abc\n\n");
			p.close_input();
			int status = p.finish(std::chrono::seconds(20));
			const std::string waiting = waiting_for(c.file == std::string(dlclist) ?
			    "@\\" + std::string(dlclist) : c.file, dir);
			if (seconds < 2) {
				EXPECT_EQ(status, 0) << p.err();
				// Whether the run waited a second depends on how soon it began.
				EXPECT_TRUE(p.err() == "" || p.err() == waiting) << p.err();
				EXPECT_EQ(p.out(), success_console());
				EXPECT_EQ(dir.read(data), head + written(entry("/", "abc")));
				EXPECT_EQ(dir.read(dlclist), written(head + entry("/", "abc") + closing_lines));
				continue;
			}
			EXPECT_EQ(status, 1) << "the wait is not bounded";
			EXPECT_EQ(p.out(), c.before_the_prompt ? refused_console() : failure_console());
			EXPECT_EQ(p.err(), waiting + message(std::string(c.file) +
			    " in @ is open in another program; close it there, then run install again", dir));
			EXPECT_EQ(dir.read(data), head);
			EXPECT_EQ(dir.read(dlclist), "old pack list\n");
			EXPECT_EQ(files_in(dir.path()), 3) << "a file was left behind";
		}
	}
}

// A pack list its user may write but not read is written all the same:
// only what it held is not compared.
TEST(read_only, a_pack_list_that_may_only_be_written_is_written)
{
	if (tool().windows())
		GTEST_SKIP() << "POSIX permissions";
	if (geteuid() != 0)
		GTEST_SKIP() << "needs root, to run the tool as another user";
	temp_folder dir;
	lay_data_files(dir);
	dir.write(dlclist, "old pack list\n");
	fs::permissions(dir.path(), fs::perms::all);
	for (const char *name : {help, data})
		fs::permissions(dir.file(name), fs::perms::all);
	fs::permissions(dir.file(dlclist), fs::perms::owner_write | fs::perms::group_write |
	    fs::perms::others_write);
	child_process p(tool_as_nobody(), dir.path(), tool().environment());
	p.write_input("abc\n\n");
	p.close_input();
	EXPECT_EQ(p.finish(), 0) << p.err();
	EXPECT_EQ(p.err(), "");
	EXPECT_EQ(dir.read(data), head + entry("/", "abc"));
	EXPECT_EQ(dir.read(dlclist), head + entry("/", "abc") + closing_lines);
}

// Wine shows a file without write permission as read-only; natively the
// run is a user's who may not write the file.
TEST(read_only, is_told_at_once)
{
	const bool windows = tool().windows();
	if (!windows && geteuid() != 0)
		GTEST_SKIP() << "needs root, to run the tool as another user";
	const std::string advice = windows ? "clear Read-only in its Properties, then run install again"
	                                   : "make it writable, then run install again";
	for (const char *name : {data, dlclist}) {
		SCOPED_TRACE(name);
		temp_folder dir;
		lay_data_files(dir);
		dir.write(dlclist, "old pack list\n");
		if (windows) {
			fs::permissions(dir.file(name), fs::perms::owner_write | fs::perms::group_write |
			    fs::perms::others_write, fs::perm_options::remove);
		} else {
			// The user may write the folder and the other file, not this one.
			fs::permissions(dir.path(), fs::perms::all);
			for (const char *other : {help, data, dlclist})
				fs::permissions(dir.file(other), other == std::string(name) ?
				    fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read :
				    fs::perms::all);
		}
		child_process p(windows ? tool().command({}) : tool_as_nobody(), dir.path(),
		    tool().environment());
		p.write_input("abc\n\n");
		p.close_input();
		EXPECT_EQ(p.finish(), 1);
		EXPECT_EQ(p.out(), refused_console());
		EXPECT_EQ(p.err(), message(std::string(name) + " in @ is read-only; " + advice, dir));
		EXPECT_EQ(dir.read(data), head);
		EXPECT_EQ(dir.read(dlclist), "old pack list\n");
	}
}

// A data file whose permissions let the user who runs the tool not even
// read it is told so, not as read-only.
TEST(unreadable, is_told_as_such)
{
	if (tool().windows())
		GTEST_SKIP() << "POSIX permissions";
	if (geteuid() != 0)
		GTEST_SKIP() << "needs root, to run the tool as another user";
	const struct {
		const char *name, *can;
	} cases[] = {{data, "read and write"}, {help, "read"}};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		temp_folder dir;
		lay_data_files(dir);
		fs::permissions(dir.path(), fs::perms::all);
		for (const char *other : {help, data})
			fs::permissions(dir.file(other), other == std::string(c.name) ? fs::perms::none :
			    fs::perms::all);
		child_process p(tool_as_nobody(), dir.path(), tool().environment());
		p.write_input("abc\n\n");
		p.close_input();
		EXPECT_EQ(p.finish(), 1);
		EXPECT_EQ(p.out(), refused_console());
		EXPECT_EQ(p.err(), message(std::string(c.name) + " in @ cannot be read: its permissions "
		    "do not let install read it; give the user who runs install permission to " + c.can +
		    " it, then run install again", dir));
		EXPECT_EQ(dir.read(data), head);
		EXPECT_FALSE(fs::exists(dir.file(dlclist)));
	}
}

// Windows denies access to a file that an administrator's rights keep
// from the user; Wine shows an immutable file so. Retried a while, as a
// scanner causes it for a moment, then told as what it is, before the
// prompt, with advice that works.
TEST(denied, a_file_windows_keeps_from_the_user_is_told_before_the_prompt)
{
	if (!tool().windows())
		GTEST_SKIP() << "how Windows denies access";
	if (geteuid() != 0)
		GTEST_SKIP() << "needs root, to make a file immutable";
	for (const char *name : {data, dlclist}) {
		SCOPED_TRACE(name);
		temp_folder dir;
		lay_data_files(dir);
		dir.write(dlclist, "old pack list\n");
		ASSERT_EQ(std::system(("chattr +i '" + dir.file(name) + "'").c_str()), 0);
		run_result r = run_tool(dir.path(), "abc\n\n");
		(void)std::system(("chattr -i '" + dir.file(name) + "'").c_str());
		EXPECT_EQ(r.status, 1);
		EXPECT_EQ(r.out, refused_console());
		EXPECT_EQ(r.err, waiting_for(name == std::string(dlclist) ? "@\\" + std::string(name) : name, dir) +
		    message(std::string(name) + " in @ is a file that Windows does not let you change "
		    "(access denied); move install's folder into a folder of your own, such as Documents, "
		    "and start it there", dir));
		EXPECT_EQ(dir.read(data), head);
		EXPECT_EQ(dir.read(dlclist), "old pack list\n");
		EXPECT_EQ(files_in(dir.path()), 3) << "a file was left behind";
	}
}

// A pack list that can be neither replaced nor written in place is told
// before the prompt, with its real reason and, through a link, the file
// the write goes to.
TEST(unwritable, pack_list_is_told_before_the_prompt)
{
	if (tool().windows())
		GTEST_SKIP() << "immutable files and mounts natively";
	if (geteuid() != 0)
		GTEST_SKIP() << "needs root, to make a file immutable and to mount";
	const std::string advice = "; make it a file that install can write, then run install again";
	struct unwritable_case {
		const char *title;
		const char *file; // the file made so, dlclist.xml or what it links to
		// Run in the folder, before the tool and after it.
		const char *make, *unmake;
		std::string error;
	} cases[] = {
	    {"an immutable pack list", dlclist, "chattr +i dlclist.xml", "chattr -i dlclist.xml",
	        "cannot write dlclist.xml in @: Operation not permitted" + advice},
	    {"an immutable file the pack list links to", "game/dlclist.xml", "chattr +i game/dlclist.xml",
	        "chattr -i game/dlclist.xml",
	        "dlclist.xml in @ leads to game/dlclist.xml, which install cannot write: "
	        "Operation not permitted" + advice},
	    {"a read-only bind mount", dlclist,
	        "mount --bind dlclist.xml dlclist.xml && mount -o remount,ro,bind dlclist.xml",
	        "umount dlclist.xml", "cannot write dlclist.xml in @: Read-only file system; copy install's folder "
	        "to a drive that can be written, and start it there"},
	};
	for (const unwritable_case &c : cases) {
		SCOPED_TRACE(c.title);
		temp_folder dir;
		lay_data_files(dir);
		fs::create_directory(dir.file("game"));
		dir.write(c.file, "old pack list\n");
		if (std::string(c.file) != dlclist)
			fs::create_symlink(c.file, dir.file(dlclist));
		auto run_on_file = [&](const std::string &command) {
			return std::system(("cd '" + dir.path() + "' && " + command).c_str());
		};
		ASSERT_EQ(run_on_file(c.make), 0);
		run_result r = run_tool(dir.path(), "abc\n\n");
		ASSERT_EQ(run_on_file(c.unmake), 0);
		EXPECT_EQ(r.status, 1);
		EXPECT_EQ(r.out, refused_console());
		EXPECT_EQ(r.err, message(c.error, dir));
		EXPECT_EQ(dir.read(data), head);
		EXPECT_EQ(dir.read(c.file), "old pack list\n");
	}
}

// Run as root in a folder where another user made the pack list or the
// working list a symbolic link: the link is not followed, so that the
// run writes no file that user chose.
TEST(links, another_user_s_link_is_not_followed)
{
	if (tool().windows())
		GTEST_SKIP() << "POSIX owners";
	if (geteuid() != 0)
		GTEST_SKIP() << "needs root, to give a link another owner";
	for (const char *name : {dlclist, data}) {
		SCOPED_TRACE(name);
		temp_folder dir;
		lay_data_files(dir);
		dir.write("chosen", "a file the link's owner chose\n");
		if (std::string(name) == data)
			fs::rename(dir.file(data), dir.file("chosen"));
		fs::remove(dir.file(name));
		fs::create_symlink("chosen", dir.file(name));
		ASSERT_EQ(lchown(dir.file(name).c_str(), 1001, 1001), 0);
		const std::string chosen = dir.read("chosen").value_or("");
		run_result r = run_tool(dir.path(), "abc\n\n");
		EXPECT_EQ(r.status, 1);
		EXPECT_EQ(r.err, message(std::string(name) + " in @ is a symbolic link of user 1001's, "
		    "which install does not follow; put the file " + name + " itself in its place, or run "
		    "install as that user", dir));
		EXPECT_EQ(dir.read("chosen"), chosen);
	}
}

// The same link put in the working list's place once the name is in,
// after the run looked at the name and before it opens it (the moment
// made long with strace: the second open of data#1.txt, the first being
// before the prompt): the file opened is checked once more against the
// way to it, and the link is not followed.
TEST(links, another_user_s_swapped_in_as_the_list_is_opened_is_not_followed)
{
	if (tool().windows())
		GTEST_SKIP() << "strace sees the host's calls";
	if (geteuid() != 0)
		GTEST_SKIP() << "needs root, to give a link another owner";
	temp_folder dir;
	lay_data_files(dir);
	dir.write("chosen", head);
	child_process p = tool_with(dir, "openat", "delay_enter=3000000:when=2", data);
	ASSERT_TRUE(p.read_until(written(prompt))) << p.err();
	p.write_input("abc\n\n");
	p.close_input();
	const int tool_pid = child_of(p);
	ASSERT_GT(tool_pid, 0);
	// Until the run has waited in openat a while: no other call of a
	// run takes so long.
	const std::string syscall = "/proc/" + std::to_string(tool_pid) + "/syscall";
	auto waiting_since = std::chrono::steady_clock::now();
	const auto give_up = waiting_since + std::chrono::seconds(20);
	for (;;) {
		const auto now = std::chrono::steady_clock::now();
		if (read_file(syscall).value_or("").rfind("257 ", 0) != 0)
			waiting_since = now;
		else if (now - waiting_since > std::chrono::milliseconds(300))
			break;
		ASSERT_LT(now, give_up) << "the run never waited in openat";
		std::this_thread::sleep_for(std::chrono::milliseconds(5));
	}
	fs::create_symlink("chosen", dir.file("link"));
	ASSERT_EQ(lchown(dir.file("link").c_str(), 1001, 1001), 0);
	fs::rename(dir.file("link"), dir.file(data));
	EXPECT_EQ(p.finish(), 1);
	EXPECT_EQ(p.err(), message("data#1.txt in @ is a symbolic link of user 1001's, which install "
	    "does not follow; put the file data#1.txt itself in its place, or run install as that "
	    "user", dir));
	EXPECT_EQ(dir.read("chosen"), head);
}

// Who owns the pack list, who may read and write it, its ACL entries,
// extended attributes and other names stay as they were, whoever runs
// the tool and wherever: where another file in its place could not keep
// them, it is written in place.
struct keeping_case {
	const char *title;
	fs::perms folder;
	uid_t owner;
	gid_t group;
	fs::perms mode;
	// The user the run is: root, or uid 1000 in group 100 as well.
	bool as_root;
	// Run in the folder, with the pack list at dlclist.xml, before the tool.
	const char *prepare = "";
	// The name of an extended attribute of the user's on the pack list.
	const char *attribute = nullptr;
	// Run in the folder after the tool, to undo what prepare did.
	const char *undo = "";
};

const keeping_case keeping_cases[] = {
    {"a user's pack list, run as root", fs::perms::owner_all, 1000, 1000,
        fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read, true},
    {"a shared group folder, another member's pack list",
        fs::perms::all | fs::perms::set_gid, 1001, 100, fs::perms::owner_read |
        fs::perms::owner_write | fs::perms::group_read | fs::perms::group_write, false},
    {"an ACL entry", fs::perms::owner_all, 0, 0, fs::perms::owner_read | fs::perms::owner_write,
        true, "setfacl -m u:1001:rw dlclist.xml"},
    {"a folder's default ACL that the pack list does not have", fs::perms::owner_all, 0, 0,
        fs::perms::owner_read | fs::perms::owner_write, true, "setfacl -d -m u:1001:rw ."},
    {"an extended attribute", fs::perms::owner_all, 0, 0,
        fs::perms::owner_read | fs::perms::owner_write, true,
        "", "user.origin"},
    {"a default ACL and an attribute named like the ACL's", fs::perms::owner_all, 0, 0,
        fs::perms::owner_read | fs::perms::owner_write, true, "setfacl -d -m u:1001:rw .",
        "user.system.posix_acl_access"},
    {"a second hard link", fs::perms::owner_all, 0, 0,
        fs::perms::owner_read | fs::perms::owner_write, true, "ln dlclist.xml 'game copy.xml'"},
    {"a pack list mounted where it stands", fs::perms::owner_all, 0, 0,
        fs::perms::owner_read | fs::perms::owner_write, true, "mount --bind dlclist.xml dlclist.xml",
        nullptr, "umount dlclist.xml"},
    {"a folder that takes no new file", fs::perms::owner_read | fs::perms::owner_exec |
        fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
        fs::perms::others_exec, 1000, 1000, fs::perms::owner_read | fs::perms::owner_write, false},
    {"a sticky folder, another's pack list", fs::perms::all | fs::perms::sticky_bit, 1001, 1001,
        fs::perms::all & ~(fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec),
        false},
};

std::string what_is_kept(const std::string &path)
{
	struct stat s;
	if (stat(path.c_str(), &s) != 0)
		return "missing";
	std::string shown = std::to_string(s.st_uid) + ":" + std::to_string(s.st_gid) + " " +
	    std::to_string(s.st_mode & 07777) + " links " + std::to_string(s.st_nlink) + " inode " +
	    std::to_string(s.st_ino);
	// Every extended attribute, ACLs among them.
	char names[4096];
	ssize_t n = listxattr(path.c_str(), names, sizeof names);
	for (ssize_t at = 0; at < n; at += static_cast<ssize_t>(std::strlen(names + at)) + 1) {
		char value[4096];
		ssize_t size = getxattr(path.c_str(), names + at, value, sizeof value);
		shown += std::string("\n") + (names + at) + "=" +
		    std::string(value, static_cast<std::size_t>(std::max<ssize_t>(size, 0)));
	}
	return shown;
}

TEST(keeping, what_the_pack_list_is)
{
	if (tool().windows())
		GTEST_SKIP() << "POSIX owners, permissions and links";
	if (geteuid() != 0)
		GTEST_SKIP() << "needs root, to give files owners and run as other users";
	for (const keeping_case &c : keeping_cases) {
		SCOPED_TRACE(c.title);
		temp_folder dir;
		lay_data_files(dir);
		dir.write(dlclist, "old pack list\n");
		for (const char *name : {help, data})
			fs::permissions(dir.file(name), fs::perms::all);
		ASSERT_EQ(chown(dir.file(dlclist).c_str(), c.owner, c.group), 0);
		fs::permissions(dir.file(dlclist), c.mode);
		if (*c.prepare != '\0') {
			ASSERT_EQ(std::system(("cd '" + dir.path() + "' && " + c.prepare).c_str()), 0);
		}
		if (c.attribute) {
			ASSERT_EQ(setxattr(dir.file(dlclist).c_str(), c.attribute, "game", 4, 0), 0);
		}
		ASSERT_EQ(chown(dir.path().c_str(), 0, 100), 0);
		fs::permissions(dir.path(), c.folder);
		const std::string before = what_is_kept(dir.file(dlclist));
		std::vector<std::string> command = tool().command({});
		if (!c.as_root)
			command.insert(command.begin(), {"setpriv", "--reuid=1000", "--regid=1000",
			    "--groups=100"});
		child_process p(command, dir.path(), tool().environment());
		p.write_input("abc\n\n");
		p.close_input();
		EXPECT_EQ(p.finish(), 0) << p.err();
		fs::permissions(dir.path(), fs::perms::owner_all);
		std::string after = what_is_kept(dir.file(dlclist));
		if (*c.undo != '\0') {
			EXPECT_EQ(std::system(("cd '" + dir.path() + "' && " + c.undo).c_str()), 0);
		}
		EXPECT_EQ(dir.read(data), head + entry("/", "abc"));
		EXPECT_EQ(dir.read(dlclist), head + entry("/", "abc") + closing_lines);
		// A file put in the old one's place has another inode: but for
		// that, all is as it was.
		auto without_inode = [](const std::string &kept) {
			std::size_t attributes = kept.find('\n');
			return kept.substr(0, kept.find(" inode ")) +
			    (attributes == std::string::npos ? "" : kept.substr(attributes));
		};
		EXPECT_EQ(without_inode(after), without_inode(before));
		if (std::string(c.prepare).rfind("ln ", 0) == 0) {
			EXPECT_EQ(after, before);
			EXPECT_EQ(dir.read("game copy.xml"), dir.read(dlclist));
		}
		EXPECT_EQ(files_in(dir.path()), std::string(c.prepare).rfind("ln ", 0) == 0 ? 4 : 3)
		    << "a file was left behind";
	}
}

// What Windows kept on the old pack list, it keeps on the new one.
TEST(hidden, a_hidden_pack_list_stays_hidden)
{
	if (!tool().windows())
		GTEST_SKIP() << "Windows' file attributes";
	temp_folder dir;
	lay_data_files(dir);
	dir.write(dlclist, "old pack list\n");
	ASSERT_EQ(windows_command(dir, {"attrib", "+h", dlclist}), "");
	ASSERT_NE(windows_command(dir, {"attrib", dlclist}).find(" H "), std::string::npos);
	run_result r = run_tool(dir.path(), "abc\n\n");
	EXPECT_EQ(r.status, 0) << r.err;
	EXPECT_NE(windows_command(dir, {"attrib", dlclist}).find(" H "), std::string::npos)
	    << "the pack list came back visible";
	EXPECT_EQ(dir.read(dlclist), written(head + entry("/", "abc") + closing_lines));
}

// A run that waits at its prompt or at its closing pause holds nothing.
TEST(lock, not_held_while_a_run_waits_for_the_user)
{
	temp_folder dir;
	lay_data_files(dir);
	child_process at_prompt = start_tool(dir.path());
	ASSERT_TRUE(at_prompt.read_until(written(prompt)));
	child_process at_pause = start_tool(dir.path());
	at_pause.write_input("first\n");
	ASSERT_TRUE(at_pause.read_until(pause_prompt));

	run_result r = run_tool(dir.path(), "second\n\n");
	EXPECT_EQ(r.status, 0) << r.err;
	EXPECT_EQ(r.err, "");
	EXPECT_EQ(dir.read(data), head + written(entry("/", "first") + entry("/", "second")));
	at_pause.close_input();
	EXPECT_EQ(at_pause.finish(), 0);
	at_prompt.close_input();
	EXPECT_EQ(at_prompt.finish(), 1);
}

// Users link the pack list to where they keep the game's files.
// Users link the pack list to where they keep the game's files: the link
// stays, its target gets the list. A target on another file system (a
// small disk, where the suite runs as root) takes the copy that is not
// the kernel's own.
struct link_case {
	const char *title;
	bool old_target;
	bool other_file_system;
};

TEST(links, a_linked_pack_list_stays_a_link_and_its_target_gets_the_list)
{
	const link_case cases[] = {
	    {"a link to the old pack list", true, false},
	    {"a link to a pack list not written yet", false, false},
	    {"a link onto another file system", true, true},
	};
	const std::string before = long_list(3000);
	for (const link_case &c : cases) {
		SCOPED_TRACE(c.title);
		if (!c.old_target && tool().windows()) {
			std::printf("skipped \"%s\": Windows cannot open through a link whose target is missing\n",
			    c.title);
			continue;
		}
		temp_folder dir;
		fs::create_directory(dir.file("game"));
		small_disk disk(c.other_file_system ? dir.file("game") : "");
		if (c.other_file_system && !disk.mounted()) {
			std::printf("skipped \"%s\": needs root, to mount a small tmpfs\n", c.title);
			continue;
		}
		if (c.old_target)
			dir.write("game/dlclist.xml", "old\n");
		fs::create_symlink("game/dlclist.xml", dir.file(dlclist));
		dir.write(help, "/");
		dir.write(data, before);
		run_result r = run_tool(dir.path(), "abc\n\n");
		EXPECT_EQ(r.status, 0) << r.err;
		EXPECT_TRUE(fs::is_symlink(fs::symlink_status(dir.file(dlclist))));
		EXPECT_EQ(fs::read_symlink(dir.file(dlclist)), "game/dlclist.xml");
		std::string pack_list = dir.read("game/dlclist.xml").value_or("");
		expect_bytes(pack_list, copied(before) + written(entry("/", "abc") + closing_lines));
		EXPECT_EQ(pack_list_items(pack_list).value_or(std::vector<std::string>{}).size(), 3002u);
		EXPECT_EQ(files_in(dir.file("game")), 1) << "a file was left behind";
	}
}

// What stopped runs left beside the pack list goes; what only looks like
// it stays.
// Where the pack list is replaced, and where it is written in place (it
// has a second name).
TEST(leftovers, of_stopped_runs_are_removed)
{
	for (bool in_place : {false, true}) {
		SCOPED_TRACE(in_place ? "written in place" : "replaced");
		temp_folder dir;
		lay_data_files(dir);
		dir.write(dlclist, "old\n");
		if (in_place)
			fs::create_hard_link(dir.file(dlclist), dir.file("game copy.xml"));
		dir.write("dlclist.xml.new-1", "a stopped run's\n");
		dir.write("dlclist.xml.new-32", "a stopped run's\n");
		dir.write("dlclist.xml.new-copy", "the user's\n");
		run_result r = run_tool(dir.path(), "abc\n\n");
		EXPECT_EQ(r.status, 0) << r.err;
		EXPECT_FALSE(fs::exists(dir.file("dlclist.xml.new-1")));
		EXPECT_FALSE(fs::exists(dir.file("dlclist.xml.new-32")));
		EXPECT_EQ(dir.read("dlclist.xml.new-copy"), "the user's\n");
		EXPECT_EQ(files_in(dir.path()), in_place ? 5 : 4);
	}
}

} // namespace

namespace {

// Files that are no regular files, made in the test's own folder.
void make_fifo(const std::string &path)
{
	if (mkfifo(path.c_str(), 0644) != 0)
		throw std::runtime_error("cannot make a FIFO at " + path);
}

// A character device like the system's null or zero device; only root
// may make one.
bool make_device(const std::string &path, unsigned minor)
{
	return mknod(path.c_str(), S_IFCHR | 0666, makedev(1, minor)) == 0;
}

// A socket of the host's, bound at path.
void make_socket(const std::string &path)
{
	sockaddr_un at = {};
	at.sun_family = AF_UNIX;
	int fd = socket(AF_UNIX, SOCK_STREAM, 0);
	if (fd < 0 || path.size() >= sizeof at.sun_path)
		throw std::runtime_error("cannot make a socket at " + path);
	path.copy(at.sun_path, path.size());
	int bound = bind(fd, reinterpret_cast<sockaddr *>(&at), sizeof at);
	close(fd);
	if (bound != 0)
		throw std::runtime_error("cannot make a socket at " + path);
}

struct odd_file_case {
	const char *title;
	// Lays the odd file in the folder; false where this user cannot.
	std::function<bool(const temp_folder &)> lay;
	std::string error;
};

} // namespace

// Data files that are no files, and a pack list that leads to something
// that is no pack list: refused at once, nothing read or touched.
TEST(odd_files, are_refused_untouched)
{
	if (tool().windows())
		GTEST_SKIP() << "devices, FIFOs and links of the host";
	const std::string not_a_file = "leads to a device or a FIFO, not a file; "
	    "delete dlclist.xml, or put a file of that name in its place";
	const std::string exe = fs::canonical(tool().path).string();
	const odd_file_case cases[] = {
	    {"pack list a link to a device", [](const temp_folder &d) {
	         fs::create_symlink("null", d.file(dlclist));
	         return make_device(d.file("null"), 3);
	     }, "dlclist.xml in @ " + not_a_file},
	    {"pack list a link to a FIFO", [](const temp_folder &d) {
	         make_fifo(d.file("fifo"));
	         fs::create_symlink("fifo", d.file(dlclist));
	         return true;
	     }, "dlclist.xml in @ " + not_a_file},
	    {"pack list a link to a folder", [](const temp_folder &d) {
	         fs::create_directory(d.file("game"));
	         fs::create_symlink("game", d.file(dlclist));
	         return true;
	     }, "dlclist.xml in @ is a folder, not a file; "
	        "delete dlclist.xml, or put a file of that name in its place"},
	    {"pack list a loop of links", [](const temp_folder &d) {
	         fs::create_symlink("loop", d.file(dlclist));
	         fs::create_symlink(dlclist, d.file("loop"));
	         return true;
	     }, "dlclist.xml in @ is a loop of links that leads to no file; "
	        "delete dlclist.xml, or put a file of that name in its place"},
	    {"pack list a link to install itself", [&](const temp_folder &d) {
	         fs::create_symlink(exe, d.file(dlclist));
	         return true;
	     }, "dlclist.xml in @ is install itself; delete dlclist.xml, install writes it anew"},
	    {"template a FIFO", [](const temp_folder &d) {
	         fs::remove(d.file(help));
	         make_fifo(d.file(help));
	         return true;
	     }, "help#1.txt in @ is a device or a FIFO, not a file; put the file help#1.txt in its place"},
	    {"template a link to a zero device", [](const temp_folder &d) {
	         fs::remove(d.file(help));
	         fs::create_symlink("zero", d.file(help));
	         return make_device(d.file("zero"), 5);
	     }, "help#1.txt in @ is a device or a FIFO, not a file; put the file help#1.txt in its place"},
	    {"working list a FIFO", [](const temp_folder &d) {
	         fs::remove(d.file(data));
	         make_fifo(d.file(data));
	         return true;
	     }, "data#1.txt in @ is a device or a FIFO, not a file; put the file data#1.txt in its place"},
	    {"pack list a socket", [](const temp_folder &d) {
	         make_socket(d.file(dlclist));
	         return true;
	     }, "dlclist.xml in @ leads to a socket, not a file; "
	        "delete dlclist.xml, or put a file of that name in its place"},
	    {"working list a socket", [](const temp_folder &d) {
	         fs::remove(d.file(data));
	         make_socket(d.file(data));
	         return true;
	     }, "data#1.txt in @ is a socket, not a file; put the file data#1.txt in its place"},
	};
	for (const odd_file_case &c : cases) {
		SCOPED_TRACE(c.title);
		temp_folder dir;
		lay_data_files(dir);
		if (!c.lay(dir)) {
			std::printf("skipped \"%s\": only root may make a device\n", c.title);
			continue;
		}
		auto kinds_before = kinds_in(dir);
		run_result r = run_tool(dir.path(), "abc\n\n");
		EXPECT_EQ(r.status, 1);
		EXPECT_EQ(r.out, refused_console());
		EXPECT_EQ(r.err, message(c.error, dir));
		EXPECT_EQ(kinds_in(dir), kinds_before);
		if (fs::is_regular_file(fs::symlink_status(dir.file(data)))) {
			EXPECT_EQ(dir.read(data), head);
		}
	}
}

// A file-size limit is a failed write like a full disk: the limit below
// the new pack list's size, and between the working list's size and the
// list with the entry.
TEST(limits, a_file_size_limit_changes_nothing)
{
	if (tool().windows())
		GTEST_SKIP() << "a limit of the host's";
	const std::string before = long_list(2000);
	const std::string old_pack_list = "old pack list\n";
	for (bool in_place : {false, true})
	for (std::size_t limit : {before.size() / 2, before.size() + 10}) {
		SCOPED_TRACE(std::string(in_place ? "written in place" : "replaced") + ", limit " +
		    std::to_string(limit));
		temp_folder dir;
		dir.write(help, "/");
		dir.write(data, before);
		dir.write(dlclist, old_pack_list);
		if (in_place)
			fs::create_hard_link(dir.file(dlclist), dir.file("game copy.xml"));
		child_process p({"prlimit", "--fsize=" + std::to_string(limit), tool().path},
		    dir.path(), {});
		p.write_input("abc\n\n");
		p.close_input();
		EXPECT_EQ(p.finish(), 1);
		EXPECT_EQ(p.err(), message("cannot write dlclist.xml in @: File too large; " + write_advice, dir));
		expect_bytes(dir.read(data), before);
		expect_bytes(dir.read(dlclist), old_pack_list);
		EXPECT_EQ(files_in(dir.path()), in_place ? 4 : 3) << "a file was left behind";
	}
}

// A run started with a standard stream closed: no file of the tool's
// takes the stream's place.
TEST(streams, closed_at_the_start_take_no_file)
{
	if (tool().windows())
		GTEST_SKIP() << "descriptors of the host";
	for (const char *closing : {"2>&-", "<&-", ">&- 2>&-"}) {
		SCOPED_TRACE(closing);
		temp_folder dir;
		dir.write(data, head);
		// No template: the run fails, and says so on standard error.
		child_process p({"sh", "-c", std::string("exec \"$0\" ") + closing, tool().path},
		    dir.path(), {});
		p.close_input();
		EXPECT_EQ(p.finish(), 1);
		EXPECT_EQ(dir.read(data), head);
		EXPECT_FALSE(fs::exists(dir.file(help)));
	}
}

// A registration with standard output or standard error closed leaves
// both files exactly as any other: nothing meant for a stream goes into
// a file the run opened in its place.
TEST(streams, closed_at_the_start_leave_a_registration_as_any_other)
{
	if (tool().windows())
		GTEST_SKIP() << "descriptors of the host";
	for (const char *closing : {">&-", "2>&-", ">&- 2>&-"}) {
		SCOPED_TRACE(closing);
		temp_folder dir;
		lay_data_files(dir);
		child_process p({"sh", "-c", std::string("exec \"$0\" ") + closing, tool().path},
		    dir.path(), {});
		p.write_input("abc\n\n");
		p.close_input();
		EXPECT_EQ(p.finish(), 0);
		EXPECT_EQ(dir.read(data), head + entry("/", "abc"));
		EXPECT_EQ(dir.read(dlclist), head + entry("/", "abc") + closing_lines);
		EXPECT_EQ(files_in(dir.path()), 3) << "a file was left behind";
	}
}

// Started with hangups ignored, as nohup starts it: a terminal that goes
// away does not end the run by the signal.
TEST(streams, an_ignored_hangup_stays_ignored)
{
	if (tool().windows())
		GTEST_SKIP() << "signals of the host";
	temp_folder dir;
	lay_data_files(dir);
	child_process p({"sh", "-c", "trap '' HUP; exec \"$0\"", tool().path}, dir.path(), {},
	    child_process::streams::terminal);
	ASSERT_TRUE(p.read_until("folder: ")) << p.out();
	p.hang_up();
	EXPECT_EQ(p.finish(), 1) << "ended by a signal, or waited";
	EXPECT_EQ(dir.read(data), head);
}

// A link to another file put in the pack list's place as the run writes
// it in place (the moment after it takes the pack list's lock, made long
// with strace): the run writes only the file it opened, finds the other
// in its place, and says so; the other file is left as it was.
TEST(links, one_swapped_in_as_the_list_is_written_in_place_is_not_followed)
{
	if (tool().windows())
		GTEST_SKIP() << "strace sees the host's calls";
	temp_folder dir;
	lay_data_files(dir);
	dir.write(dlclist, "old pack list\n");
	fs::create_hard_link(dir.file(dlclist), dir.file("game copy.xml"));
	dir.write("chosen", "a file of another user's\n");
	// The locks of a run: the working list's before the prompt and once
	// the name is in, then the pack list's.
	child_process p = tool_with(dir, "flock", "delay_exit=1500000:when=3");
	ASSERT_TRUE(p.read_until(written(prompt))) << p.err();
	p.write_input("abc\n\n");
	p.close_input();
	std::this_thread::sleep_for(std::chrono::milliseconds(500));
	fs::create_symlink("chosen", dir.file("link"));
	fs::rename(dir.file("link"), dir.file(dlclist));
	EXPECT_EQ(p.finish(), 1);
	EXPECT_EQ(p.err(), message("dlclist.xml in @ cannot be written: another program put another "
	    "file in its place while install wrote it; run install again once nothing else writes "
	    "that folder", dir));
	EXPECT_EQ(dir.read("chosen"), "a file of another user's\n");
	EXPECT_EQ(dir.read("game copy.xml"), "old pack list\n");
	EXPECT_EQ(dir.read(data), head);
}

// The working list read again after the closing block, to tell a folder
// listed already, fails (the third read of data#1.txt, the first two
// judging it before the prompt): the registration stands, and the run
// says what it could not tell.
TEST(after_the_block, a_reading_that_fails_is_told)
{
	if (tool().windows())
		GTEST_SKIP() << "strace sees the host's calls";
	temp_folder dir;
	lay_data_files(dir);
	child_process p = tool_with(dir, "read", "error=EIO:when=3", data);
	p.write_input("abc\n\n");
	p.close_input();
	EXPECT_EQ(p.finish(), 1);
	EXPECT_NE(p.out().find("success!!"), std::string::npos);
	EXPECT_EQ(p.err(), message("abc is registered in data#1.txt and dlclist.xml, though afterwards "
	    "install cannot read data#1.txt in @: Input/output error; it cannot tell whether the "
	    "folder was listed already, or whether dlclist.xml listed packs that it does not list "
	    "now: see that data#1.txt lists every pack you want", dir));
	EXPECT_EQ(dir.read(data), head + entry("/", "abc"));
	EXPECT_EQ(dir.read(dlclist), head + entry("/", "abc") + closing_lines);
}

// Whether a line of strace -y names a descriptor whose file shows as
// shown: "fdatasync(5</folder/data#1.txt>)".
bool on(const std::string &line, const std::string &call, const std::string &shown)
{
	return line.rfind(call + "(", 0) == 0 && line.find(shown) != std::string::npos;
}

// A registration told as done is on the disk: the new pack list's bytes
// and the working list's entries are synced after their last writes and
// before the new list takes the old one's place, and the folder after
// that; a list written in place is synced too.
TEST(durable, each_write_is_synced_before_the_list_is_put_in_place)
{
	if (tool().windows())
		GTEST_SKIP() << "strace sees the host's calls";
	for (bool in_place : {false, true}) {
		SCOPED_TRACE(in_place ? "written in place" : "replaced");
		temp_folder dir;
		lay_data_files(dir);
		dir.write(dlclist, "old pack list\n");
		if (in_place)
			fs::create_hard_link(dir.file(dlclist), dir.file("game copy.xml"));
		const std::string trace = dir.file("trace");
		child_process p({"strace", "-qq", "-y", "-o", trace, "-e",
		    "trace=write,fdatasync,fsync,rename,renameat,renameat2", tool().path}, dir.path(), {});
		p.write_input("abc\n\n");
		p.close_input();
		ASSERT_EQ(p.finish(), 0) << p.err();
		std::vector<std::string> lines;
		std::ifstream in(trace);
		for (std::string line; std::getline(in, line);)
			lines.push_back(line);
		const std::string folder = "<" + dir.path() + ">", list = "/" + std::string(data) + ">";
		const std::string pack_list = in_place ? "/" + std::string(dlclist) + ">" : "/#";
		// The last write to each, then a sync of it, then the rename.
		std::size_t list_written = 0, list_synced = 0, pack_written = 0, pack_synced = 0;
		std::size_t renamed = 0, folder_synced = 0;
		for (std::size_t i = 1; i <= lines.size(); i++) {
			const std::string &line = lines[i - 1];
			if (on(line, "write", list))
				list_written = i;
			if (on(line, "fdatasync", list) || on(line, "fsync", list))
				list_synced = i;
			if (on(line, "write", pack_list))
				pack_written = i;
			if (on(line, "fdatasync", pack_list) || on(line, "fsync", pack_list))
				pack_synced = i;
			if (line.rfind("rename", 0) == 0)
				renamed = i;
			if (on(line, "fsync", folder))
				folder_synced = i;
		}
		const std::size_t put_in_place = in_place ? lines.size() + 1 : renamed;
		EXPECT_GT(list_written, 0u);
		EXPECT_GT(list_synced, list_written) << "the working list's entries are not synced";
		EXPECT_LT(list_synced, put_in_place) << "the working list is synced after the rename";
		EXPECT_GT(pack_written, 0u);
		EXPECT_GT(pack_synced, pack_written) << "the new pack list is not synced";
		EXPECT_LT(pack_synced, put_in_place) << "the new pack list is synced after the rename";
		if (!in_place) {
			EXPECT_GT(renamed, 0u);
			EXPECT_GT(folder_synced, renamed) << "the folder is not synced after the rename";
		}
	}
}

// Many runs at their prompts sent their names at once (a script, a crowd
// on a shared machine) wait for the working list in turn, and each
// registers once, well within the lock's limit: the wait is the kernel's.
// In memory, where a sync costs nothing: what each run holds the lock for
// on a disk that other work keeps busy is no part of the queue.
TEST(together, three_hundred_runs_sent_their_names_at_once_all_register)
{
	if (tool().windows())
		GTEST_SKIP() << "hundreds of Wine processes at once";
	const int runs = 300;
	// Three pipes for each run.
	rlimit files;
	getrlimit(RLIMIT_NOFILE, &files);
	if (files.rlim_cur < 4 * runs && files.rlim_max >= 4 * runs) {
		files.rlim_cur = 4 * runs;
		setrlimit(RLIMIT_NOFILE, &files);
	}
	temp_folder dir(fs::exists("/dev/shm") ? "/dev/shm" : "");
	lay_data_files(dir);
	std::vector<std::unique_ptr<child_process>> started;
	std::vector<std::string> expected = {head + closing_lines};
	for (int i = 0; i < runs; i++) {
		started.push_back(std::make_unique<child_process>(tool().command({}), dir.path(),
		    tool().environment()));
		expected.push_back(entry("/", "run" + std::to_string(i)));
	}
	for (auto &p : started)
		ASSERT_TRUE(p->read_until(written(prompt), std::chrono::seconds(60))) << p->err();
	for (int i = 0; i < runs; i++) {
		started[i]->write_input("run" + std::to_string(i) + "\n\n");
		started[i]->close_input();
	}
	int registered = 0;
	for (auto &p : started) {
		int status = p->finish(std::chrono::seconds(60));
		registered += status == 0;
		EXPECT_EQ(status, 0) << p->err();
	}
	EXPECT_EQ(registered, runs);
	// Each entry once, in the order the runs took the lock.
	std::string list = dir.read(data).value_or("");
	ASSERT_EQ(list.substr(0, head.size()), head);
	std::vector<std::string> lines = {head + closing_lines};
	for (std::size_t at = head.size(); at < list.size();) {
		std::size_t end = list.find('\n', at);
		lines.push_back(list.substr(at, end + 1 - at));
		at = end + 1;
	}
	std::sort(lines.begin(), lines.end());
	std::sort(expected.begin(), expected.end());
	EXPECT_EQ(lines, expected);
	expect_bytes(dir.read(dlclist), list + closing_lines);
	EXPECT_EQ(files_in(dir.path()), 3) << "a file was left behind";
}

// Standard input that never ends (the zero device): the name line is
// read no further than a bound, and refused as too long; the pause then
// ends the same way. Nothing is written.
TEST(input, that_never_ends_is_refused)
{
	temp_folder dir;
	lay_data_files(dir);
	std::vector<std::string> command = {"sh", "-c", "exec \"$@\" </dev/zero", "sh"};
	for (const std::string &word : tool().command({}))
		command.push_back(word);
	child_process p(command, dir.path(), tool().environment());
	p.close_input();
	EXPECT_EQ(p.finish(std::chrono::seconds(60)), 1);
	EXPECT_NE(p.err().find("the folder name is longer than"), std::string::npos) << p.err();
	EXPECT_EQ(std::count(p.err().begin(), p.err().end(), '\n'), 1) << p.err();
	EXPECT_EQ(dir.read(data), head);
	EXPECT_FALSE(fs::exists(dir.file(dlclist)));
	EXPECT_EQ(files_in(dir.path()), 2) << "a file was left behind";
}
