#ifndef FILES_H
#define FILES_H

// The file system as the tool uses it, the same on every platform. A
// call that fails returns the system's error code (errno on POSIX
// systems, GetLastError() on Windows); 0 means it worked.

#include <cstdint>
#include <string>

// On Windows a file's text ends its lines in CR LF and ends at a Ctrl-Z,
// as the C runtime's text mode has it; elsewhere text is the bytes.
extern const bool windows_text_mode;

// The system's own words for an error code, in UTF-8.
std::string system_reason(int error);
// Whether the error says that there is no file of that name.
bool is_missing_file(int error);

// The folder the tool runs in, as the system names it, in UTF-8.
std::string current_folder();

// A file open for one phase of the run, closed (and unlocked) by its
// destructor at the latest.
class file {
public:
	file() = default;
	~file();
	file(const file &) = delete;
	file &operator=(const file &) = delete;

	// For reading, and for adding to its end; never created.
	int open_to_append(const char *name);
	int open_to_read(const char *name);
	// A file that must not exist yet, for writing; like others of the
	// tool's, with the permissions of the file at like_name if there is one.
	int create_new(const std::string &name, const std::string &like_name);
	int close();

	// Takes the system's exclusive lock on the file, waiting at most
	// seconds for another process to let it go; taken tells whether it did.
	int lock(int seconds, bool &taken);

	int size(std::uint64_t &bytes);
	// Up to n bytes from offset on; got is 0 at the end of the file.
	int read_at(std::uint64_t offset, char *buffer, std::size_t n, std::size_t &got);
	// Writes bytes whole at the end of the file in one call, so that a
	// run that is stopped leaves whole lines.
	int append(const std::string &bytes);
	// The same for the whole file, and for a line, as text.
	int read_text(std::string &text);
	int append_text(const std::string &text);
	// Writes this file's text whole at the end of to, as reading it and
	// writing it in text mode would.
	int copy_text_to(file &to);
	int cut_to(std::uint64_t bytes);

	// Whether the file at name is this very file, under any name.
	bool same_file_as(const char *name);

private:
	static constexpr std::intptr_t invalid = -1;
	std::intptr_t handle_ = invalid;
};

// Where a write to name ends up: the file that name links to, through
// every link, or name itself.
std::string link_target(const std::string &name);

// Puts the file at from in the place of the file at to, in one step.
int replace_file(const std::string &from, const std::string &to);
int remove_file(const std::string &name);

// A name for a file beside name that no other run uses at the same time.
std::string name_beside(const std::string &name);

#endif
