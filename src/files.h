#ifndef FILES_H
#define FILES_H

// The file system as the tool uses it, the same on every platform. A
// call that fails returns the system's error code (errno on POSIX
// systems, GetLastError() on Windows); 0 means it worked.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

// On Windows the tool writes every line end as CR LF, as the C runtime's
// text mode does; elsewhere text is the bytes. The one place that knows:
// the bytes text takes in a file, and the size in a file of bytes that
// hold bare_line_feeds LFs without a CR before them, once copied as text.
extern const bool windows_text_mode;
std::string as_written(const std::string &text);
std::uint64_t text_size_on_disk(std::uint64_t bytes, std::uint64_t bare_line_feeds);

// How much a read of the working list takes at once: enough that a call
// costs little beside what it reads, small enough to leave the tool's
// memory the same whatever the list's size.
inline constexpr std::size_t read_block_bytes = 128 * 1024;

// The system's own words for an error code, in UTF-8.
std::string system_reason(int error);
// Whether the error says that there is no file of that name; that the
// process may open no more files.
bool is_missing_file(int error);
bool is_out_of_handles(int error);
// Whether standard output (1) or standard error (2) goes into the file
// at name.
bool stream_is_file(int stream, const std::string &name);
// The error a copy gives when its source ends before the bytes it was to copy.
extern const int cut_short_error;

// The folder the tool runs in, as the system names it, in UTF-8; where
// the system cannot name it, words that say so.
std::string current_folder();
// The folder the run began in, as it was named then, which every message
// names: a folder removed or renamed while the user typed has lost that
// name, and "." would tell nothing. Call note_run_folder at the start.
const std::string &run_folder();
void note_run_folder();
extern const char unnamed_folder[];

// What a name leads to, through every link.
enum class file_kind { missing, regular, folder, socket, other, link_loop };
file_kind kind_of(const std::string &name);

// Whether a and b are one file, under any names.
bool same_file(const std::string &a, const std::string &b);
// The running executable's name; and the folder that holds it, as the
// system names it, in UTF-8, or "" where the system does not tell.
std::string own_executable();
std::string executable_folder();
// The name of the file called name in folder.
std::string in_folder(const std::string &folder, const char *name);

// Whether a folder of the path is named like a zip file: Windows runs a
// program opened inside a zip from a temporary folder of that name. And
// whether the folder lies in the user's temporary folder, which Windows
// empties. Never so elsewhere.
bool inside_a_zip(const std::string &folder);
bool in_temporary_folder(const std::string &folder);
// How a user starts install in the folder where it is, in the system's
// own words.
extern const char how_to_start_there[];

// What tells a file and its content apart from another's: which file it
// is, its size, when it was last written and when it last changed in any
// way (a write whose time was set back again still changes the latter).
struct file_stamp {
	std::uint64_t volume = 0, index = 0, size = 0, modified = 0, changed = 0;
	bool operator==(const file_stamp &o) const
	{
		return volume == o.volume && index == o.index && size == o.size &&
		    modified == o.modified && changed == o.changed;
	}
};

// A file open for one phase of the run, closed (and unlocked) by its
// destructor at the latest.
class file {
public:
	file() = default;
	~file();
	file(const file &) = delete;
	file &operator=(const file &) = delete;

	// For reading, and for adding to its end; never created, and never
	// waiting for a device or a FIFO (kind tells what it is).
	int open_to_append(const char *name);
	int open_to_read(const char *name);
	// A new file beside the file at beside, in its folder, for writing,
	// that nobody but its owner may open: natively without a name where
	// the file system makes such files; an error is_unsupported tells
	// where it does not, or on Windows.
	int create_unnamed(const std::string &beside);
	// A file that must not exist yet, for writing, that nobody but its
	// owner may open (on Windows, that no other program may write); on
	// Windows it keeps what Windows keeps of the file at like_name that it
	// is to replace. Natively it is locked from the moment it has its
	// name, so that the clean-up of another run leaves it alone.
	int create_new(const std::string &name, const std::string &like_name);
	// Gives a file made by create_unnamed the name name, which must not
	// be taken yet.
	int give_name(const std::string &name);
	// Gives this new file the owner, group, permissions and extended
	// attributes (ACLs among them) of like, if it is open; kept tells
	// whether it could give all of them. On Windows the owner and the
	// access rights, as a replacement keeps them.
	int copy_rights_of(file &like, bool &kept);
	// The file at name, which must be there, to be written over from its
	// start; nothing of it is cut off until cut_to says so.
	int open_to_overwrite(const std::string &name);
	// Room on the disk for the file to be bytes long: natively set aside
	// where the file system can, the size staying as it is; on Windows
	// the file is made that long. Either way the next write goes to its
	// start, and nothing of it was written over.
	int reserve(std::uint64_t bytes);
	// What was written to the file so far, on the disk.
	int sync();
	// Opens this file in other too, through this handle: what is written
	// through other and its close can be told apart from this one's lock.
	int open_in(file &other);
	bool is_open() const { return handle_ != invalid; }
	int close();

	int kind(file_kind &kind);
	int stamp(file_stamp &s);
	// Whether name still leads to this file: another program may have
	// put another file in its place, or removed it.
	int is_named(const char *name, bool &same);
	// Whether another file put in the place of this one, at name, would
	// not be this file to others: it has more names than one (hard
	// links), is mounted there, or stands in a folder where the run may
	// make no file, or, where each may rename only their own, is
	// another's. Such a file is written over.
	int replacing_changes(const std::string &name, bool &changes);

	// Takes the system's exclusive lock on the file, waiting at most
	// seconds for another process to let it go; taken tells whether it did.
	int lock(int seconds, bool &taken);

	int size(std::uint64_t &bytes);
	// Up to n bytes from where the last read ended, or from the file's
	// start after rewind; got is 0 at the end of the file.
	int rewind();
	int read_next(char *buffer, std::size_t n, std::size_t &got);
	// Writes bytes whole at the end of the file, in as few calls as the
	// system takes them in.
	int append(const std::string &bytes);
	// Writes bytes whole after the last byte written to this file so far.
	int write_next(std::string_view bytes);
	int cut_to(std::uint64_t bytes);

private:
	static constexpr std::intptr_t invalid = -1;
	std::intptr_t handle_ = invalid;
};

// Whether what it is given, piece after piece, is a file's bytes from
// where it is read next: the file is read as far as it is given.
class same_bytes {
public:
	explicit same_bytes(file &f) : file_(f) {}
	void compare(std::string_view bytes);
	// Whether all it was given is what the file held, and the file holds
	// no more; an error, where the file could not be read.
	int is_whole(bool &whole);

private:
	file &file_;
	bool same_ = true;
	int error_ = 0;
};

// Writes a file's bytes at the end of to, block after block, as text:
// where windows_text_mode, a CR before every LF without one (a CR LF may
// be split between two blocks). The first error stays, and no write is
// made after it. Where compared is given, what would be written is
// compared with it too; to may then be nothing.
class text_copy {
public:
	explicit text_copy(file *to, same_bytes *compared = nullptr) : to_(to), compared_(compared) {}
	void write(const char *bytes, std::size_t n);
	int error() const { return error_; }

private:
	void put(std::string_view bytes);

	file *to_;
	same_bytes *compared_;
	bool after_cr_ = false;
	int error_ = 0;
};

// Reads the file from its start, a block at a time, up to bytes bytes
// or its end, and hands each block to each_block, which returns false
// to stop there; read is how many bytes were read.
int read_in_order(file &f, std::uint64_t bytes, std::uint64_t &read,
    const std::function<bool(const char *, std::size_t)> &each_block);

// What a list held when it was judged: the first size bytes of the file
// it was read from, text_size bytes once written as text, and whether
// they end in a line end. Read again through the handle they were
// judged by, which stays open as long as they are needed.
struct judged_text {
	file *from = nullptr;
	std::uint64_t size = 0, text_size = 0;
	bool ends_in_line_end = true;
	// Lines to follow them, each on a line of its own: a line end first
	// where their last line has none, as an editor may save it, so that
	// taking a line out again takes out nothing that stood there.
	std::string followed_by(const std::string &lines) const;
	// Writes them at the end of to, as text; cut_short_error where the
	// file no longer holds them all.
	int copy_into(text_copy &to) const;
};

// Whether name itself is a link (a symbolic link, or on Windows any
// reparse point) rather than what it leads to.
bool is_link(const std::string &name);

// The owner, as a number, of the first symbolic link on the way from
// name to a file that belongs neither to the user who runs the tool nor
// to root; -1 where there is none. Such a link is not followed: whoever
// made it could point a run with more rights than their own anywhere,
// as the kernel's protected_symlinks keeps them from doing in sticky
// folders.
long foreign_link_owner(const std::string &name);

// Where a write to name ends up: the file that name links to, through
// every link, or name itself; "" where the system's name for it has no
// UTF-8 form (on Windows, a name with a lone UTF-16 surrogate).
std::string link_target(const std::string &name);

// Puts the file at from in the place of the file at to, in one step.
// ready does beforehand what can be done before (on Windows it opens
// from), so that once the run's last other write is made, replace is
// one call to the system: a run killed between the two leaves the
// working list with entries the pack list lacks, for as short a time as
// the system allows.
class replacement {
public:
	replacement() = default;
	~replacement();
	replacement(const replacement &) = delete;
	replacement &operator=(const replacement &) = delete;

	int ready(const std::string &from, const std::string &to);
	int replace();
	// Lets go of from without replacing anything.
	void drop();

private:
	std::string from_, to_;
	std::intptr_t handle_ = -1;
};

// Where other programs hold files open (Windows), opening, replacing and
// this wait try again for some seconds while one does, and say after a
// second which file they wait for; the error then says so. Elsewhere
// nothing holds a file.
int wait_while_held(const std::string &name);
bool is_held_by_another_program(int error);
// Whether the error says that Windows kept denying access to a file no
// program held, as it does to a user for files of an administrator's;
// and what to do about it. Never so elsewhere.
bool is_access_denied(int error);
extern const char denied_advice[];

// Whether the error says that the file system or drive takes no writes;
// that the system cannot do what was asked there.
bool is_read_only_drive(int error);
bool is_unsupported(int error);
// Puts the folder's entry for the file at name on the disk, after a rename.
int sync_folder_of(const std::string &name);

// A file the tool may not write: the read-only attribute on Windows, the
// permissions elsewhere; and what to do about it.
bool is_read_only(const std::string &name);
extern const char read_only_advice[];
// Whether the permissions let the run not even read the file at name
// (never so on Windows, whose attribute says only read-only).
bool is_unreadable(const std::string &name);
int remove_file(const std::string &name);

// A name for a file beside name that no other run uses at the same time,
// and that nobody can tell in advance: another each call; whether entry,
// a name in the same folder, is one such; the removal of every such
// file that a stopped run left, and no run is writing.
std::string name_beside(const std::string &name);
bool is_existing_file(int error);
bool is_name_beside(const std::string &entry, const std::string &name);
// The process number that entry, such a name, holds.
unsigned long process_of_name_beside(const std::string &entry, const std::string &name);
void remove_names_beside(const std::string &name);
unsigned long process_id();

#endif
