#ifndef TESTS_TOOL_H
#define TESTS_TOOL_H

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "process.h"

// The executable under test, native or install.exe under Wine, as CTest
// names it in INSTALL_TOOL and INSTALL_WINE.
struct tool_under_test {
	std::string path;
	std::string wine; // the Wine loader, empty for a native executable
	std::string wine_prefix;

	bool windows() const { return !wine.empty(); }
	std::vector<std::string> command(const std::vector<std::string> &args) const;
	std::vector<std::string> environment() const;
};

const tool_under_test &tool();

// Sets up and tears down what the tool needs, such as a Wine prefix of its
// own; install it once, from main.
void start_tool_environment();
void stop_tool_environment();

// Ends every process of the tool's that is left, and under Wine the
// Wine server, so that the next run starts as the first one did.
void end_every_run();

// The bytes of a regular file, or nothing if there is none at path.
std::optional<std::string> read_file(const std::string &path);

// Where the new pack list that the run of process pid made in folder
// can be looked at, read and changed: by its name there, where it has
// one (under Wine, or natively in the moment it is put in place), or else
// natively through the run's own handle to it; nothing where there is none.
std::optional<std::string> new_pack_list_of(int pid, const std::string &folder);
// How many files a folder that holds files files (the data files, a pack
// list) holds while a run waits at its prompt: under Wine its new pack
// list has a name then; natively it has none until it is put in place.
long files_at_the_prompt(long files);

// A fresh folder, removed with everything in it at the end of the test.
class temp_folder {
public:
	temp_folder();
	// In the folder under, where the test needs a file system of a kind.
	explicit temp_folder(const std::string &under);
	~temp_folder();
	const std::string &path() const { return path_; }
	std::string file(const std::string &name) const { return path_ + "/" + name; }
	// How the tool names this folder in its messages.
	std::string as_tool_sees_it() const;

	void write(const std::string &name, const std::string &bytes) const;
	// The file's bytes, or nothing if there is no such regular file.
	std::optional<std::string> read(const std::string &name) const;

private:
	std::string path_;
};

struct run_result {
	std::string out, err;
	int status;
};

// Runs the tool in dir, input on its standard input and then its end.
run_result run_tool(const std::string &dir, const std::string &input,
    const std::vector<std::string> &args = {},
    child_process::streams how = child_process::streams::pipes);

// Under Wine: a Windows program that holds the file name in dir open with
// sharing as file_holder takes it, for seconds, once it says it does.
std::unique_ptr<child_process> hold_file(const temp_folder &dir, const std::string &name,
    const std::string &sharing, double seconds);
// Under Wine: what the command interpreter's command says, in dir.
std::string windows_command(const temp_folder &dir, const std::vector<std::string> &command);

// Starts the tool in dir, for a test to talk to.
child_process start_tool(const std::string &dir,
    child_process::streams how = child_process::streams::pipes);

#endif
