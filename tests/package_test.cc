// A package as a user gets it: unpacked into a fresh folder, with one
// complete run there of the executable it holds.

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "expected.h"
#include "pack_list_xml.h"
#include "tool.h"

namespace fs = std::filesystem;

namespace {

std::unique_ptr<temp_folder> unpacked;
std::string package_folder;

std::string executable_name()
{
	return std::getenv("INSTALL_WINE") ? "install.exe" : "install";
}

std::string package_file(const std::string &name)
{
	return package_folder + "/" + name;
}

TEST(package, holds_the_tool_its_data_files_and_a_read_me)
{
	std::set<std::string> names;
	for (const auto &entry : fs::directory_iterator(package_folder))
		names.insert(entry.path().filename().string());
	EXPECT_EQ(names, (std::set<std::string>{executable_name(), help, data, "README.txt"}));

	EXPECT_EQ(read_file(package_file(help)), "/");
	EXPECT_EQ(read_file(package_file(data)), written(shipped_head));
	std::string read_me = read_file(package_file("README.txt")).value_or("");
	EXPECT_NE(read_me.find("data#1.txt"), std::string::npos);
	// Every line end in the read-me is the platform's own, every line fits
	// a window of 80 columns, and it speaks of its own system.
	std::string lf_only;
	for (char c : read_me)
		if (c != '\r')
			lf_only += c;
	EXPECT_EQ(read_me, written(lf_only));
	for (std::size_t at = 0; at < lf_only.size();) {
		std::size_t end = std::min(lf_only.find('\n', at), lf_only.size());
		EXPECT_LE(end - at, 78u) << lf_only.substr(at, end - at);
		at = end + 1;
	}
	const bool windows = tool().windows();
	for (const char *word : {"double-click", "Notepad", "zip", "mods\\update"})
		EXPECT_EQ(lf_only.find(word) != std::string::npos, windows) << word;
	for (const char *word : {"./install", "terminal", ".tar.gz"})
		EXPECT_EQ(lf_only.find(word) != std::string::npos, !windows) << word;
}

// The shipped working list holds none of the game's packs: refused
// before the prompt. Once the game's list is in it, as the read-me says,
// the package registers.
TEST(package, registers_a_folder)
{
	run_result refused = run_tool(package_folder, "my pack\n\n");
	EXPECT_EQ(refused.status, 1);
	EXPECT_EQ(refused.out, refused_console());
	EXPECT_NE(refused.err.find("lists none of the game's own packs yet"), std::string::npos)
	    << refused.err;
	EXPECT_EQ(read_file(package_file(data)), written(shipped_head));
	EXPECT_FALSE(read_file(package_file(dlclist)));

	{
		std::ofstream list(package_file(data), std::ios::binary);
		list << written(head);
	}
	run_result r = run_tool(package_folder, "my pack\n\n");
	EXPECT_EQ(r.status, 0);
	EXPECT_EQ(r.out, success_console());
	EXPECT_EQ(r.err, "");
	std::string entries = written(entry("/", "my pack"));
	EXPECT_EQ(read_file(package_file(data)), written(head) + entries);
	std::string pack_list = read_file(package_file(dlclist)).value_or("");
	EXPECT_EQ(pack_list, written(head) + entries + written(closing_lines));
	EXPECT_EQ(pack_list_items(pack_list),
	    std::vector<std::string>({"platform:/dlcPacks/mpBeach/", "dlcpacks:/my pack/"}));
}

// The package holds one folder, named after it; unpacks it and returns
// that folder.
std::string unpack(const std::string &package)
{
	unpacked = std::make_unique<temp_folder>();
	const char *cmake = std::getenv("CMAKE_COMMAND");
	child_process p({cmake ? cmake : "cmake", "-E", "tar", "xf", package},
	    unpacked->path(), {});
	p.close_input();
	if (p.finish() != 0)
		throw std::runtime_error("cannot unpack " + package + ": " + p.err());
	std::string folder;
	for (const auto &entry : fs::directory_iterator(unpacked->path()))
		folder = entry.path().string();
	return folder;
}

} // namespace

int main(int argc, char **argv)
{
	std::signal(SIGPIPE, SIG_IGN);
	testing::InitGoogleTest(&argc, argv);
	const char *package = std::getenv("INSTALL_PACKAGE");
	if (package == nullptr) {
		std::fprintf(stderr, "INSTALL_PACKAGE names no package\n");
		return 1;
	}
	package_folder = unpack(package);
	// The tool under test is the one in the package.
	setenv("INSTALL_TOOL", package_file(executable_name()).c_str(), 1);
	start_tool_environment();
	int result = RUN_ALL_TESTS();
	stop_tool_environment();
	unpacked.reset();
	return result;
}
