#include "tool.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include <stdlib.h>

namespace fs = std::filesystem;

namespace {

std::string from_environment(const char *name)
{
	const char *value = std::getenv(name);
	return value == nullptr ? "" : value;
}

tool_under_test &the_tool()
{
	static tool_under_test t = [] {
		tool_under_test t;
		t.path = from_environment("INSTALL_TOOL");
		t.wine = from_environment("INSTALL_WINE");
		if (t.path.empty())
			throw std::runtime_error("INSTALL_TOOL names no executable");
		return t;
	}();
	return t;
}

// A descriptor of the run's that shows a file made without a name in
// folder: "/folder/#number (deleted)".
bool is_unnamed_in(const std::string &shown, const std::string &folder)
{
	return shown.rfind(folder + "/#", 0) == 0;
}

std::string make_temp_folder(const char *prefix, std::string under = "")
{
	if (under.empty())
		under = from_environment("TMPDIR");
	std::string pattern = (under.empty() ? "/tmp" : under) + "/" + prefix + "XXXXXX";
	if (mkdtemp(pattern.data()) == nullptr)
		throw std::runtime_error("cannot make a temporary folder");
	return fs::canonical(pattern).string();
}

void run_quietly(const std::vector<std::string> &argv)
{
	child_process p(argv, "/", tool().environment());
	p.close_input();
	p.finish(std::chrono::minutes(5));
}

std::string wineserver()
{
	return (fs::path(tool().wine).parent_path() / "wineserver").string();
}

// A server that stays when no Wine process is left: one that is shutting
// down as it is idle loses a process started at that moment ("wine client
// error"). It runs on its own, not on the pipes of what started it.
void start_wineserver()
{
	run_quietly({"sh", "-c", "exec \"$0\" -p </dev/null >/dev/null 2>&1", wineserver()});
	// A first program through it, so that the tests' first finds it ready.
	run_quietly({tool().wine, "cmd", "/c", "exit"});
}

} // namespace

const tool_under_test &tool()
{
	return the_tool();
}

std::vector<std::string> tool_under_test::command(const std::vector<std::string> &args) const
{
	std::vector<std::string> argv;
	if (windows())
		argv.push_back(wine);
	argv.push_back(path);
	argv.insert(argv.end(), args.begin(), args.end());
	return argv;
}

std::vector<std::string> tool_under_test::environment() const
{
	if (!windows())
		return {};
	// Wine's own messages stay out of what the tests compare, and it does
	// not try to install its .NET and HTML engines into the prefix.
	return {"WINEPREFIX=" + wine_prefix, "WINEDEBUG=-all",
	    "WINEDLLOVERRIDES=mscoree=;mshtml="};
}

void start_tool_environment()
{
	tool_under_test &t = the_tool();
	if (!t.windows())
		return;
	t.wine_prefix = make_temp_folder("install-wine-");
	// The first start of a new prefix sets it up and says so. The server
	// that start left goes away once idle: a program started as it does
	// would lose it, so the run waits for it to go, then starts one that
	// stays.
	run_quietly({t.wine, "cmd", "/c", "exit"});
	run_quietly({wineserver(), "-w"});
	start_wineserver();
}

void end_every_run()
{
	if (!tool().windows())
		return;
	run_quietly({wineserver(), "-k"});
	// A Wine process started while the server shuts down loses it.
	run_quietly({wineserver(), "-w"});
	start_wineserver();
}

void stop_tool_environment()
{
	const tool_under_test &t = tool();
	if (!t.windows())
		return;
	run_quietly({wineserver(), "-k"});
	std::error_code ec;
	fs::remove_all(t.wine_prefix, ec);
}

temp_folder::temp_folder() : path_(make_temp_folder("install-test-"))
{
}

temp_folder::temp_folder(const std::string &under) : path_(make_temp_folder("install-test-", under))
{
}

temp_folder::~temp_folder()
{
	std::error_code ec;
	fs::remove_all(path_, ec);
}

std::string temp_folder::as_tool_sees_it() const
{
	if (!tool().windows())
		return path_;
	std::string windows_path = "Z:" + path_;
	for (char &c : windows_path)
		if (c == '/')
			c = '\\';
	return windows_path;
}

void temp_folder::write(const std::string &name, const std::string &bytes) const
{
	std::ofstream f(file(name), std::ios::binary | std::ios::trunc);
	f.write(bytes.data(), bytes.size());
	if (!f.flush())
		throw std::runtime_error("cannot write " + file(name));
}

std::optional<std::string> read_file(const std::string &path)
{
	std::error_code ec;
	if (!fs::is_regular_file(fs::symlink_status(path, ec)))
		return std::nullopt;
	std::ifstream f(path, std::ios::binary);
	return std::string(std::istreambuf_iterator<char>(f), {});
}

std::optional<std::string> temp_folder::read(const std::string &name) const
{
	return read_file(file(name));
}

// Under load Wine now and then ends a process as it starts, before the
// tool runs, with status 1 and not a byte on either stream (once or twice
// in a few runs of the whole suite). The tool itself writes its banner
// before anything else where its output is a pipe, so such a run is
// started again, at most twice: a run that always ends so is still told.
namespace {

bool lost_at_wine_start(child_process &p, child_process::streams how)
{
	if (!tool().windows() || how != child_process::streams::pipes || p.read_until(" "))
		return false;
	return p.finish() == 1 && p.out().empty() && p.err().empty();
}

child_process started_tool(const std::string &dir, const std::vector<std::string> &args,
    child_process::streams how)
{
	for (int attempt = 0;; attempt++) {
		child_process p(tool().command(args), dir, tool().environment(), how);
		if (attempt == 2 || !lost_at_wine_start(p, how))
			return p;
	}
}

} // namespace

run_result run_tool(const std::string &dir, const std::string &input,
    const std::vector<std::string> &args, child_process::streams how)
{
	child_process p = started_tool(dir, args, how);
	p.write_input(input);
	p.close_input();
	int status = p.finish();
	return {p.out(), p.err(), status};
}

std::unique_ptr<child_process> hold_file(const temp_folder &dir, const std::string &name,
    const std::string &sharing, double seconds)
{
	std::string holder = from_environment("FILE_HOLDER");
	if (holder.empty())
		throw std::runtime_error("FILE_HOLDER names no program");
	auto p = std::make_unique<child_process>(std::vector<std::string>{tool().wine, holder, name,
	    sharing, std::to_string(seconds)}, dir.path(), tool().environment());
	if (!p->read_until("held"))
		throw std::runtime_error("file_holder does not hold " + name + ": " + p->err());
	return p;
}

std::string windows_command(const temp_folder &dir, const std::vector<std::string> &command)
{
	std::vector<std::string> argv = {tool().wine, "cmd", "/c"};
	argv.insert(argv.end(), command.begin(), command.end());
	child_process p(argv, dir.path(), tool().environment());
	p.close_input();
	p.finish();
	return p.out();
}

child_process start_tool(const std::string &dir, child_process::streams how)
{
	return started_tool(dir, {}, how);
}

std::optional<std::string> new_pack_list_of(int pid, const std::string &folder)
{
	std::error_code ec;
	for (const auto &entry : fs::directory_iterator(folder, ec))
		if (entry.path().filename().string().rfind("dlclist.xml.new-", 0) == 0)
			return entry.path().string();
	if (tool().windows())
		return std::nullopt;
	const std::string seen_as = fs::canonical(folder, ec).string();
	for (const auto &entry : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
		std::string shown = fs::read_symlink(entry.path(), ec).string();
		if (!ec && is_unnamed_in(shown, seen_as))
			return entry.path().string();
	}
	return std::nullopt;
}

long files_at_the_prompt(long files)
{
	return tool().windows() ? files + 1 : files;
}
