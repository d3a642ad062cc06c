#include "files.h"

#include <cerrno>
#include <climits>
#include <algorithm>
#include <cstring>
#include <csignal>
#include <ctime>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>


const bool windows_text_mode = false;
const int cut_short_error = EIO;

namespace {

// Set by statx on a file that is mounted where it stands.
#ifdef STATX_ATTR_MOUNT_ROOT
const std::uint64_t mount_root = STATX_ATTR_MOUNT_ROOT;
#else
const std::uint64_t mount_root = 0x2000;
#endif

int fd_of(std::intptr_t handle)
{
	return static_cast<int>(handle);
}

int error_or_io()
{
	return errno != 0 ? errno : EIO;
}

// Writes all of n bytes, as one call where the system takes them so.
int write_all(int fd, const char *data, std::size_t n)
{
	while (n > 0) {
		ssize_t w = write(fd, data, n);
		if (w < 0) {
			if (errno == EINTR)
				continue;
			return error_or_io();
		}
		data += w;
		n -= static_cast<std::size_t>(w);
	}
	return 0;
}

// How often a name is opened again whose way changed as it was opened.
const int most_openings = 8;

// The file that name leads to, opened with no link followed at the last
// step, and only once the way to it, looked at again, still leads there
// through no other user's link: a link put anywhere on the way while the
// file is opened is never followed into another file.
int open_file(const char *name, int flags, std::intptr_t &handle)
{
	for (int opened = 0; opened < most_openings; opened++) {
		const std::string target = link_target(name);
		int fd = open(target.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
		if (fd < 0) {
			if (errno == ELOOP && is_link(target))
				continue;
			return error_or_io();
		}
		struct stat mine, named;
		if (fstat(fd, &mine) == 0 && lstat(target.c_str(), &named) == 0 &&
		    mine.st_dev == named.st_dev && mine.st_ino == named.st_ino &&
		    link_target(name) == target && foreign_link_owner(name) < 0) {
			handle = fd;
			return 0;
		}
		::close(fd);
	}
	return EAGAIN;
}

file_kind kind_of_mode(mode_t mode)
{
	return S_ISREG(mode) ? file_kind::regular : S_ISDIR(mode) ? file_kind::folder :
	    S_ISSOCK(mode) ? file_kind::socket : file_kind::other;
}

// The folder of the file at name, as a name.
std::string folder_of(const std::string &name)
{
	std::size_t slash = name.rfind('/');
	return slash == std::string::npos ? "." : slash == 0 ? "/" : name.substr(0, slash);
}

// An exclusive lock on fd, at once, where nobody else holds it.
int lock_now(int fd)
{
	return flock(fd, LOCK_EX | LOCK_NB) == 0 ? 0 : error_or_io();
}

double seconds_now()
{
	timespec t;
	clock_gettime(CLOCK_MONOTONIC, &t);
	return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

} // namespace

std::string system_reason(int error)
{
	return std::strerror(error);
}

bool is_missing_file(int error)
{
	return error == ENOENT;
}

bool is_out_of_handles(int error)
{
	return error == EMFILE || error == ENFILE;
}

bool stream_is_file(int stream, const std::string &name)
{
	struct stat s, f;
	return fstat(stream, &s) == 0 && S_ISREG(s.st_mode) && stat(name.c_str(), &f) == 0 &&
	    s.st_dev == f.st_dev && s.st_ino == f.st_ino;
}

bool inside_a_zip(const std::string &)
{
	return false;
}

bool in_temporary_folder(const std::string &)
{
	return false;
}

const char how_to_start_there[] = "open a terminal there and start ./install";

std::string current_folder()
{
	std::string folder(256, '\0');
	while (getcwd(folder.data(), folder.size()) == nullptr) {
		if (errno != ERANGE)
			return unnamed_folder;
		folder.resize(folder.size() * 2);
	}
	folder.resize(std::strlen(folder.c_str()));
	return folder;
}

file::~file()
{
	close();
}

int file::open_to_append(const char *name)
{
	return open_file(name, O_RDWR | O_APPEND, handle_);
}

int file::open_to_read(const char *name)
{
	return open_file(name, O_RDONLY, handle_);
}

int file::kind(file_kind &kind)
{
	struct stat s;
	if (fstat(fd_of(handle_), &s) != 0)
		return error_or_io();
	kind = kind_of_mode(s.st_mode);
	return 0;
}

int file::stamp(file_stamp &stamp)
{
	struct stat s;
	if (fstat(fd_of(handle_), &s) != 0)
		return error_or_io();
	stamp.volume = static_cast<std::uint64_t>(s.st_dev);
	stamp.index = static_cast<std::uint64_t>(s.st_ino);
	stamp.size = static_cast<std::uint64_t>(s.st_size);
	stamp.modified = static_cast<std::uint64_t>(s.st_mtim.tv_sec) * 1000000000u +
	    static_cast<std::uint64_t>(s.st_mtim.tv_nsec);
	stamp.changed = static_cast<std::uint64_t>(s.st_ctim.tv_sec) * 1000000000u +
	    static_cast<std::uint64_t>(s.st_ctim.tv_nsec);
	return 0;
}

int file::is_named(const char *name, bool &same)
{
	struct stat mine, named;
	if (fstat(fd_of(handle_), &mine) != 0)
		return error_or_io();
	if (stat(name, &named) != 0) {
		if (errno != ENOENT)
			return error_or_io();
		same = false;
		return 0;
	}
	same = mine.st_dev == named.st_dev && mine.st_ino == named.st_ino;
	return 0;
}

// Made in the folder for its owner alone, without a name: nobody can
// open it until it gets one, and it goes with the run if the run ends
// first. A name is given it through /proc, the only way for a process
// without special rights: without /proc it is made the plain way.
int file::create_unnamed(const std::string &beside)
{
	int fd = open(folder_of(beside).c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
	if (fd < 0)
		return errno == EISDIR || errno == EOPNOTSUPP || errno == EINVAL ? EOPNOTSUPP :
		    error_or_io();
	if (access(("/proc/self/fd/" + std::to_string(fd)).c_str(), F_OK) != 0) {
		::close(fd);
		return EOPNOTSUPP;
	}
	handle_ = fd;
	return 0;
}

int file::create_new(const std::string &name, const std::string &)
{
	int fd = open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
	if (fd < 0)
		return error_or_io();
	if (int e = lock_now(fd)) {
		unlink(name.c_str());
		::close(fd);
		return e;
	}
	handle_ = fd;
	return 0;
}

// Locked before it has its name.
int file::give_name(const std::string &name)
{
	int fd = fd_of(handle_);
	if (int e = lock_now(fd))
		return e;
	const std::string unnamed = "/proc/self/fd/" + std::to_string(fd);
	if (linkat(AT_FDCWD, unnamed.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) != 0)
		return error_or_io();
	return 0;
}

int file::sync()
{
	return fdatasync(fd_of(handle_)) == 0 ? 0 : error_or_io();
}

int file::replacing_changes(const std::string &name, bool &changes)
{
	changes = false;
	int fd = fd_of(handle_);
	struct stat s, f;
	if (fstat(fd, &s) != 0)
		return error_or_io();
	if (!S_ISREG(s.st_mode))
		return 0;
	const std::string folder = folder_of(name);
	if (stat(folder.c_str(), &f) != 0)
		return error_or_io();
	struct statx x = {};
	if (statx(fd, "", AT_EMPTY_PATH, STATX_BASIC_STATS, &x) != 0 && errno != ENOSYS)
		return error_or_io();
	uid_t me = geteuid();
	changes = s.st_nlink > 1 || s.st_dev != f.st_dev ||
	    (x.stx_attributes_mask & x.stx_attributes & mount_root) ||
	    (access(folder.c_str(), W_OK | X_OK) != 0 && errno != EROFS) ||
	    ((f.st_mode & S_ISVTX) && me != 0 && s.st_uid != me && f.st_uid != me);
	return 0;
}

namespace {

// The names of a file's extended attributes, one after another, each
// ended by a NUL; false where they cannot be read.
bool attribute_names(int fd, std::string &names)
{
	ssize_t n = flistxattr(fd, nullptr, 0);
	if (n < 0)
		return false;
	names.assign(static_cast<std::size_t>(n), '\0');
	n = flistxattr(fd, names.data(), names.size());
	if (n < 0)
		return false;
	names.resize(static_cast<std::size_t>(n));
	return true;
}

// Whether names, as attribute_names gives them, holds name.
bool names_hold(const std::string &names, const std::string &name)
{
	for (std::size_t at = 0; at < names.size(); at = names.find('\0', at) + 1)
		if (names.compare(at, name.size() + 1, name.c_str(), name.size() + 1) == 0)
			return true;
	return false;
}

// Every extended attribute of from, ACLs among them, given to to. What
// the new file was given that the old one lacks (a folder's default
// ACL gives a new file ACL entries) is taken off, so that it grants no
// one more than the old one did; then it gets the old one's.
bool copy_attributes(int from, int to)
{
	std::string names, own;
	if (!attribute_names(from, names))
		return errno == ENOTSUP;
	if (!attribute_names(to, own))
		return false;
	for (std::size_t at = 0; at < own.size(); at = own.find('\0', at) + 1) {
		const std::string name = own.c_str() + at;
		if (!names_hold(names, name) && fremovexattr(to, name.c_str()) != 0)
			return false;
	}
	for (std::size_t at = 0; at < names.size(); at = names.find('\0', at) + 1) {
		const char *name = names.c_str() + at;
		ssize_t size = fgetxattr(from, name, nullptr, 0);
		if (size < 0)
			return false;
		std::string value(static_cast<std::size_t>(size), '\0');
		size = fgetxattr(from, name, value.data(), value.size());
		if (size < 0 || fsetxattr(to, name, value.data(), static_cast<std::size_t>(size), 0) != 0)
			return false;
	}
	return true;
}

} // namespace

int file::copy_rights_of(file &old, bool &kept)
{
	kept = true;
	if (!old.is_open())
		return 0;
	int like = fd_of(old.handle_);
	struct stat s, mine;
	int fd = fd_of(handle_);
	if (fstat(like, &s) != 0 || fstat(fd, &mine) != 0)
		return error_or_io();
	if (S_ISREG(s.st_mode)) {
		// The owner first: a change of owner takes set-ID bits off.
		if ((s.st_uid != mine.st_uid || s.st_gid != mine.st_gid) &&
		    fchown(fd, s.st_uid, s.st_gid) != 0)
			kept = false;
		if (kept && fchmod(fd, s.st_mode & 07777) != 0)
			kept = false;
		if (kept && !copy_attributes(like, fd))
			kept = false;
	}
	return 0;
}

// Read too, to tell what the old list held; a list that only its
// writing is allowed is still written.
int file::open_to_overwrite(const std::string &name)
{
	int e = open_file(name.c_str(), O_RDWR, handle_);
	if (e == EACCES)
		e = open_file(name.c_str(), O_WRONLY, handle_);
	return e;
}

// A file-size limit is known here too, before a byte is written.
int file::reserve(std::uint64_t bytes)
{
	rlimit limit;
	if (getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
	    bytes > limit.rlim_cur)
		return EFBIG;
	if (fallocate(fd_of(handle_), FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(bytes)) == 0)
		return 0;
	return errno == EOPNOTSUPP || errno == ENOSYS ? 0 : error_or_io();
}

int file::open_in(file &other)
{
	int fd = fcntl(fd_of(handle_), F_DUPFD_CLOEXEC, 0);
	if (fd < 0)
		return error_or_io();
	other.close();
	other.handle_ = fd;
	return 0;
}

int file::close()
{
	if (handle_ == invalid)
		return 0;
	int fd = fd_of(handle_);
	handle_ = invalid;
	return ::close(fd) == 0 ? 0 : error_or_io();
}

namespace {

extern "C" void on_alarm(int) {}

} // namespace

// Waiting in the kernel, where runs that wait for one lock take it in
// turn as soon as it is let go. The alarm ends the wait; it comes again
// every tenth of a second, in case it came just before the wait began.
int file::lock(int seconds, bool &taken)
{
	int fd = fd_of(handle_);
	taken = lock_now(fd) == 0;
	if (taken || errno != EWOULDBLOCK)
		return taken ? 0 : error_or_io();
	struct sigaction alarm_ends_wait = {}, before;
	alarm_ends_wait.sa_handler = on_alarm;
	sigemptyset(&alarm_ends_wait.sa_mask);
	sigaction(SIGALRM, &alarm_ends_wait, &before);
	sigset_t alarm, mask;
	sigemptyset(&alarm);
	sigaddset(&alarm, SIGALRM);
	sigprocmask(SIG_UNBLOCK, &alarm, &mask);
	itimerval timer = {{0, 100 * 1000}, {seconds, 0}}, off = {};
	setitimer(ITIMER_REAL, &timer, nullptr);
	const double give_up = seconds_now() + seconds;
	int e = 0;
	while (!taken && e == 0) {
		if (flock(fd, LOCK_EX) == 0)
			taken = true;
		else if (errno != EINTR)
			e = error_or_io();
		else if (seconds_now() >= give_up)
			break;
	}
	setitimer(ITIMER_REAL, &off, nullptr);
	sigprocmask(SIG_SETMASK, &mask, nullptr);
	sigaction(SIGALRM, &before, nullptr);
	return e;
}

int file::size(std::uint64_t &bytes)
{
	struct stat s;
	if (fstat(fd_of(handle_), &s) != 0)
		return error_or_io();
	bytes = static_cast<std::uint64_t>(s.st_size);
	return 0;
}

int file::rewind()
{
	if (lseek(fd_of(handle_), 0, SEEK_SET) < 0)
		return error_or_io();
	return 0;
}

int file::read_next(char *buffer, std::size_t n, std::size_t &got)
{
	for (;;) {
		ssize_t r = read(fd_of(handle_), buffer, n);
		if (r >= 0) {
			got = static_cast<std::size_t>(r);
			return 0;
		}
		if (errno != EINTR)
			return error_or_io();
	}
}

// The working list is open to append: every write goes to its end.
int file::append(const std::string &bytes)
{
	return write_all(fd_of(handle_), bytes.data(), bytes.size());
}

int file::write_next(std::string_view bytes)
{
	return write_all(fd_of(handle_), bytes.data(), bytes.size());
}

int file::cut_to(std::uint64_t bytes)
{
	if (ftruncate(fd_of(handle_), static_cast<off_t>(bytes)) != 0)
		return error_or_io();
	return 0;
}

file_kind kind_of(const std::string &name)
{
	struct stat s;
	if (stat(name.c_str(), &s) == 0)
		return kind_of_mode(s.st_mode);
	return errno == ELOOP ? file_kind::link_loop : file_kind::missing;
}

bool same_file(const std::string &a, const std::string &b)
{
	struct stat x, y;
	return stat(a.c_str(), &x) == 0 && stat(b.c_str(), &y) == 0 &&
	    x.st_dev == y.st_dev && x.st_ino == y.st_ino;
}

std::string own_executable()
{
	return "/proc/self/exe";
}

std::string executable_folder()
{
	char path[PATH_MAX];
	ssize_t n = readlink("/proc/self/exe", path, sizeof path);
	if (n <= 0 || static_cast<std::size_t>(n) == sizeof path)
		return "";
	std::string name(path, static_cast<std::size_t>(n));
	std::size_t slash = name.rfind('/');
	return slash == std::string::npos ? "" : slash == 0 ? "/" : name.substr(0, slash);
}

std::string in_folder(const std::string &folder, const char *name)
{
	return folder.back() == '/' ? folder + name : folder + "/" + name;
}

bool is_link(const std::string &name)
{
	struct stat s;
	return lstat(name.c_str(), &s) == 0 && S_ISLNK(s.st_mode);
}

namespace {

// Where the link at path leads, its folder put before a relative target;
// false where path is no link the system can read.
bool follow_link(std::string &path)
{
	char target[PATH_MAX];
	ssize_t n = readlink(path.c_str(), target, sizeof target);
	if (n < 0 || static_cast<std::size_t>(n) == sizeof target)
		return false;
	std::string next(target, static_cast<std::size_t>(n));
	std::size_t slash = path.rfind('/');
	if (next[0] != '/' && slash != std::string::npos)
		next = path.substr(0, slash + 1) + next;
	path = next;
	return true;
}

// As many links as the system itself follows.
const int most_links = 40;

} // namespace

long foreign_link_owner(const std::string &name)
{
	std::string path = name;
	for (int i = 0; i < most_links; i++) {
		struct stat s;
		if (lstat(path.c_str(), &s) != 0 || !S_ISLNK(s.st_mode))
			return -1;
		if (s.st_uid != geteuid() && s.st_uid != 0)
			return static_cast<long>(s.st_uid);
		if (!follow_link(path))
			return -1;
	}
	return -1;
}

std::string link_target(const std::string &name)
{
	std::string path = name;
	for (int i = 0; i < most_links && follow_link(path); i++)
		;
	return path;
}

replacement::~replacement()
{
	drop();
}

int replacement::ready(const std::string &from, const std::string &to)
{
	from_ = from;
	to_ = to;
	return 0;
}

int replacement::replace()
{
	int e = rename(from_.c_str(), to_.c_str()) == 0 ? 0 : error_or_io();
	drop();
	return e;
}

void replacement::drop()
{
	from_.clear();
	to_.clear();
}

int wait_while_held(const std::string &)
{
	return 0;
}

bool is_held_by_another_program(int)
{
	return false;
}

bool is_access_denied(int)
{
	return false;
}

const char denied_advice[] = "";

const char read_only_advice[] = "make it writable, then run install again";

// A file on a file system that takes no writes is not read-only itself.
bool is_read_only(const std::string &name)
{
	struct stat s;
	return stat(name.c_str(), &s) == 0 && S_ISREG(s.st_mode) && access(name.c_str(), W_OK) != 0 &&
	    errno == EACCES;
}

bool is_read_only_drive(int error)
{
	return error == EROFS;
}

bool is_unsupported(int error)
{
	return error == EOPNOTSUPP;
}

bool is_unreadable(const std::string &name)
{
	return access(name.c_str(), R_OK) != 0 && errno == EACCES;
}

int sync_folder_of(const std::string &name)
{
	int fd = open(folder_of(name).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
	if (fd < 0)
		return error_or_io();
	int e = fsync(fd) == 0 ? 0 : error_or_io();
	::close(fd);
	return e;
}

int remove_file(const std::string &name)
{
	return unlink(name.c_str()) == 0 ? 0 : error_or_io();
}

unsigned long process_id()
{
	return static_cast<unsigned long>(getpid());
}

namespace {

// A run holds its new list locked while it writes it: what is locked is
// another run's, and what this run cannot remove is left where it is.
void remove_if_left(int folder, const char *entry)
{
	int fd = openat(folder, entry, O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
	if (fd < 0)
		return;
	struct stat opened, named;
	if (flock(fd, LOCK_EX | LOCK_NB) == 0 && fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) &&
	    fstatat(folder, entry, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
	    opened.st_dev == named.st_dev && opened.st_ino == named.st_ino)
		unlinkat(folder, entry, 0);
	::close(fd);
}

} // namespace

void remove_names_beside(const std::string &name)
{
	std::size_t slash = name.rfind('/');
	std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
	DIR *d = opendir(folder_of(name).c_str());
	if (d == nullptr)
		return;
	while (dirent *entry = readdir(d)) {
		if (is_name_beside(entry->d_name, base))
			remove_if_left(dirfd(d), entry->d_name);
	}
	closedir(d);
}

bool is_existing_file(int error)
{
	return error == EEXIST;
}
