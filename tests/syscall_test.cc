// One failed system call at a time: the native tool run under strace,
// every call that its own code makes failed in turn at each of its
// occurrences. Whatever fails, the run leaves both files as they were or
// with the entry in both, leaves nothing behind, and says what failed
// unless it registered.

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <elf.h>

#include <gtest/gtest.h>

#include "expected.h"
#include "tool.h"

namespace {

const std::string old_pack_list = "old pack list\n";

// With a second name for the pack list, it is written in place.
const char second_name[] = "game copy.xml";

void lay(const temp_folder &dir, const std::string &before, bool in_place)
{
	dir.write(help, "/");
	dir.write(data, before);
	dir.write(dlclist, old_pack_list);
	if (in_place)
		std::filesystem::create_hard_link(dir.file(dlclist), dir.file(second_name));
}

struct call {
	std::string name;
	// Made by the tool's own code: the C runtime's start is not the tool's.
	bool tool_code;
	// Made on the new pack list, which must then not take the old one's
	// place: a close that fails may have lost what was written.
	bool on_new_list;
};

// The calls of one run as strace saw them.
std::vector<call> calls_of_a_run(const std::string &before, bool in_place)
{
	temp_folder dir;
	lay(dir, before, in_place);
	std::string trace = dir.file("trace");
	child_process p({"strace", "-qq", "-y", "-o", trace, tool().path}, dir.path(), {});
	p.write_input("abc\n\n");
	p.close_input();
	if (p.finish() != 0)
		throw std::runtime_error("the traced run failed: " + p.err());
	// A statically linked C runtime's start ends as it write-protects
	// the data it relocated.
	std::ifstream in(trace);
	std::vector<call> calls;
	bool tool_code = false;
	// A descriptor of the pack list's, written in place, or of the new
	// list is the new list's once the run writes through it; one that
	// only holds a lock is not.
	std::set<std::string> written;
	for (std::string line; std::getline(in, line);) {
		std::size_t paren = line.find('(');
		if (paren == std::string::npos || line[0] == '+' || line[0] == '-')
			continue;
		std::string name = line.substr(0, paren);
		// strace -y shows a descriptor with its file: 3</folder/name>.
		std::size_t first_end = line.find_first_of(",)", paren);
		std::string first = line.substr(paren, first_end - paren);
		bool on_pack_list = in_place && first.find(std::string("/") + dlclist + ">") != std::string::npos;
		// The new list, natively made without a name, shows as
		// 3</folder/#number>(deleted), and so does the handle that only
		// keeps it locked, whose close loses nothing.
		bool new_file = first.find(".new-") != std::string::npos || first.find("/#") != std::string::npos;
		if ((on_pack_list || new_file) && (name == "write" || name == "copy_file_range" ||
		    name == "fallocate" || name == "ftruncate"))
			written.insert(first);
		bool on_new_list = written.count(first) > 0 || (new_file && name != "close");
		if (name == "close")
			written.erase(first);
		calls.push_back({name, tool_code, on_new_list});
		tool_code = tool_code || name == "mprotect";
	}
	return calls;
}

// Whether an ELF executable names a loader to start it with.
bool has_program_interpreter(const std::string &image)
{
	Elf64_Ehdr header;
	if (image.size() < sizeof header)
		return false;
	std::memcpy(&header, image.data(), sizeof header);
	for (int i = 0; i < header.e_phnum; i++) {
		Elf64_Phdr segment;
		std::size_t at = header.e_phoff + static_cast<std::size_t>(i) * header.e_phentsize;
		if (at + sizeof segment > image.size())
			return false;
		std::memcpy(&segment, image.data() + at, sizeof segment);
		if (segment.p_type == PT_INTERP)
			return true;
	}
	return false;
}

struct injection {
	std::string call;
	int when;
	std::string fault; // strace's words: error=EIO, retval=0
	bool must_refuse = false;
};

std::string shown(const injection &i)
{
	return i.call + " #" + std::to_string(i.when) + " " + i.fault;
}

// The pack list replaced by a new file, and, with a second name, written
// in place.
class one_failed_call : public testing::TestWithParam<bool> {};

TEST_P(one_failed_call, loses_nothing_and_says_so)
{
	const bool in_place = GetParam();
	if (tool().windows())
		GTEST_SKIP() << "strace sees the host's calls";
	// A dynamic executable's loader makes calls of its own before the
	// tool's: the test counts on a static one (-DSTATIC_TOOL=ON).
	if (has_program_interpreter(read_file(tool().path).value_or("")))
		GTEST_SKIP() << "the tool is not linked statically";
	const std::string before = long_list(50);
	std::vector<injection> injections;
	// strace counts a call's occurrences from the start of the process.
	std::map<std::string, int> seen;
	for (const call &c : calls_of_a_run(before, in_place)) {
		int when = ++seen[c.name];
		if (!c.tool_code || c.name == "exit_group")
			continue;
		bool closes_new_list = (c.name == "close" || c.name == "fdatasync") && c.on_new_list;
		injections.push_back({c.name, when, "error=EIO", closes_new_list});
		// A write that says it wrote a byte and wrote none: the new list
		// comes out short.
		if (c.name == "write" && c.on_new_list)
			injections.push_back({c.name, when, "retval=1", true});
		if (c.name == "write" || c.name == "copy_file_range" || c.name == "fallocate")
			injections.push_back({c.name, when, "error=ENOSPC"});
		if (c.name == "copy_file_range")
			injections.push_back({c.name, when, "retval=0"});
	}
	ASSERT_LT(injections.size(), 400u) << "more runs than this test should make";
	// Every plan that aims at the new list must find it.
	for (const char *aimed : {"close", "write"}) {
		EXPECT_TRUE(std::any_of(injections.begin(), injections.end(), [&](const injection &i) {
			return i.must_refuse && i.call == aimed;
		})) << "no " << aimed << " on the new list was found to fail";
	}

	int registered = 0, refused = 0;
	for (const injection &i : injections) {
		SCOPED_TRACE(shown(i));
		temp_folder dir;
		lay(dir, before, in_place);
		child_process p({"strace", "-qq", "-o", "/dev/null", "-e", "trace=" + i.call, "-e",
		    "inject=" + i.call + ":" + i.fault + ":when=" + std::to_string(i.when), tool().path},
		    dir.path(), {});
		p.write_input("abc\n\n");
		p.close_input();
		int status = p.finish();
		std::string list = dir.read(data).value_or("<none>");
		if (i.must_refuse) {
			EXPECT_NE(list, before + entry("/", "abc")) << "registered over a broken pack list";
		}
		if (list == before + entry("/", "abc")) {
			registered++;
			expect_bytes(dir.read(dlclist), list + closing_lines);
			if (status == 0)
				EXPECT_EQ(p.err(), "");
			else
				EXPECT_NE(p.err(), "") << "a failure that says nothing";
		} else {
			refused++;
			expect_bytes(list, before);
			// Written in place, the pack list may have been written again
			// from the working list as it was, which the message says.
			std::string pack_list = dir.read(dlclist).value_or("<none>");
			if (in_place && pack_list == before + closing_lines) {
				EXPECT_NE(p.err().find("written again without this run's entries"), std::string::npos)
				    << p.err();
			} else {
				expect_bytes(pack_list, old_pack_list);
			}
			EXPECT_EQ(status, 1);
			EXPECT_EQ(p.out().find("success!!"), std::string::npos) << "success over a failure";
			EXPECT_NE(p.err(), "") << "a failure that says nothing";
		}
		EXPECT_EQ(files_in(dir.path()), in_place ? 4 : 3) << "a file was left behind";
		if (in_place) {
			EXPECT_EQ(dir.read(second_name), dir.read(dlclist)) << "the pack list's names split";
		}
	}
	std::printf("%zu failed calls: %d runs registered, %d changed nothing\n",
	    injections.size(), registered, refused);
}

INSTANTIATE_TEST_SUITE_P(pack_list, one_failed_call, testing::Values(false, true),
    [](const testing::TestParamInfo<bool> &info) {
	    return std::string(info.param ? "written_in_place" : "replaced");
    });

// A run that registers abc in dir under strace, which writes what it
// traces (the calls that trace names, on the files after -P) into the
// file trace of dir and, where when is not 0, fails with EIO the call
// named by fail that is the when-th of those.
struct traced_run {
	int status;
	std::string out, err;
	std::vector<std::string> calls;
};

traced_run run_traced(const temp_folder &dir, const std::vector<std::string> &paths,
    const std::string &trace, const std::string &fail, int when)
{
	std::vector<std::string> command = {"strace", "-qq", "-y", "-o", dir.file("trace"), "-e",
	    "trace=" + trace};
	for (const std::string &path : paths)
		command.push_back("-P"), command.push_back(dir.file(path));
	if (when > 0)
		command.push_back("-e"), command.push_back("inject=" + fail + ":error=EIO:when=" +
		    std::to_string(when));
	command.push_back(tool().path);
	child_process p(command, dir.path(), {});
	p.write_input("abc\n\n");
	p.close_input();
	traced_run r{p.finish(), p.out(), p.err(), {}};
	std::ifstream in(dir.file("trace"));
	for (std::string line; std::getline(in, line);)
		r.calls.push_back(line);
	return r;
}

// The calls on data#1.txt and dlclist.xml of a run whose pack list is
// written in place, traced with their descriptors' files; failing with
// EIO the write that is the when-th of them, where when is not 0.
std::vector<std::string> calls_on_the_lists(const temp_folder &dir, int when)
{
	return run_traced(dir, {data, dlclist}, "openat,write,flock,close,ftruncate,fallocate", "write",
	    when).calls;
}

// Every write of a pack list written in place is made under the run's
// lock on it, the one that writes it again without this run's entries
// where the append to data#1.txt fails too: a second tool folder that
// shares the pack list must wait for it.
TEST(written_in_place, every_write_holds_the_lock)
{
	if (tool().windows())
		GTEST_SKIP() << "strace sees the host's calls";
	const std::string before = long_list(50);
	temp_folder dry;
	lay(dry, before, true);
	const std::string on_data = std::string("/") + data + ">";
	const std::string on_pack_list = "/" + std::string(dlclist) + ">";
	int writes = 0;
	for (const std::string &call : calls_on_the_lists(dry, 0)) {
		if (call.rfind("write(", 0) != 0)
			continue;
		writes++;
		if (call.find(on_data) != std::string::npos)
			break;
	}
	temp_folder dir;
	lay(dir, before, true);
	std::set<std::string> locked;
	int pack_list_writes = 0;
	for (const std::string &call : calls_on_the_lists(dir, writes)) {
		const std::string fd = call.substr(call.find('(') + 1, call.find('<') - call.find('(') - 1);
		if (call.find(on_pack_list) == std::string::npos)
			continue;
		if (call.rfind("flock(", 0) == 0 && call.find("LOCK_EX") != std::string::npos &&
		    call.find(") = 0") != std::string::npos)
			locked.insert(fd);
		else if (call.rfind("close(", 0) == 0 || call.find("LOCK_UN") != std::string::npos)
			locked.erase(fd);
		else if (call.rfind("write(", 0) == 0 || call.rfind("ftruncate(", 0) == 0) {
			pack_list_writes++;
			EXPECT_FALSE(locked.empty()) << "written without the lock: " << call;
		}
	}
	EXPECT_GT(pack_list_writes, 2) << "the pack list was not written twice";
	EXPECT_EQ(dir.read(data), before);
	expect_bytes(dir.read(dlclist), before + closing_lines);
}

// A working list of a gibibyte, all but its first lines a hole, with a
// fault on line 5: the new pack list gets no more than the block that
// holds the fault's line, never the rest of the list.
TEST(copied, nothing_past_the_first_fault)
{
	if (tool().windows())
		GTEST_SKIP() << "strace sees the host's calls";
	temp_folder dir;
	dir.write(help, "/");
	dir.write(data, head + "&bad\n");
	std::filesystem::resize_file(dir.file(data), std::uintmax_t{1} << 30);
	std::string trace = dir.file("trace");
	child_process p({"strace", "-f", "-qq", "-y", "-o", trace, "-e", "trace=write,copy_file_range",
	    tool().path}, dir.path(), {});
	p.write_input("abc\n\n");
	p.close_input();
	EXPECT_EQ(p.finish(), 1);
	EXPECT_EQ(p.err(), message("data#1.txt in @ holds an \"&\" on line 5 that starts no "
	    "reference; write it as &amp;, then start install again", dir));
	std::uint64_t copied = 0;
	std::ifstream in(trace);
	for (std::string line; std::getline(in, line);) {
		std::size_t result = line.rfind(" = ");
		// What goes elsewhere than the console, on a refused run, goes
		// into the new pack list.
		const bool console = line.find("pipe:") != std::string::npos ||
		    line.find("</dev/") != std::string::npos;
		if (!console && result != std::string::npos)
			copied += std::strtoull(line.c_str() + result + 3, nullptr, 10);
	}
	EXPECT_LE(copied, 128u * 1024) << "bytes past the fault were copied";
}

// A close of data#1.txt that fails once both files hold the entry: the
// run says that the folder is registered, never to register it again.
TEST(closed_after_the_rename, the_run_says_the_folder_is_registered)
{
	if (tool().windows())
		GTEST_SKIP() << "strace sees the host's calls";
	const std::string before = long_list(50);
	temp_folder dry;
	lay(dry, before, false);
	int closes = 0;
	for (const std::string &call : run_traced(dry, {data}, "close", "close", 0).calls)
		closes += call.rfind("close(", 0) == 0;
	temp_folder dir;
	lay(dir, before, false);
	auto [status, out, err, calls] = run_traced(dir, {data}, "close", "close", closes);
	EXPECT_EQ(status, 1);
	EXPECT_NE(out.find("success!!"), std::string::npos) << out;
	EXPECT_EQ(err, message("abc is registered in data#1.txt and "
	    "dlclist.xml, though afterwards install cannot close data#1.txt in @: Input/output error; "
	    "do not register it again, but see that the last lines of data#1.txt are its entries", dir));
	expect_bytes(dir.read(data), before + entry("/", "abc"));
	expect_bytes(dir.read(dlclist), before + entry("/", "abc") + closing_lines);
}

} // namespace
