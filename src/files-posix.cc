#include "files.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

const bool windows_text_mode = false;

namespace {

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

int copy_by_reading(int from, off_t offset, int to)
{
	static char buffer[64 * 1024];
	for (;;) {
		ssize_t r = pread(from, buffer, sizeof buffer, offset);
		if (r < 0 && errno == EINTR)
			continue;
		if (r < 0)
			return error_or_io();
		if (r == 0)
			return 0;
		if (int e = write_all(to, buffer, static_cast<std::size_t>(r)))
			return e;
		offset += r;
	}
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

std::string current_folder()
{
	std::string folder(256, '\0');
	while (getcwd(folder.data(), folder.size()) == nullptr) {
		if (errno != ERANGE)
			return ".";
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
	int fd = open(name, O_RDWR | O_APPEND | O_CLOEXEC);
	if (fd < 0)
		return error_or_io();
	handle_ = fd;
	return 0;
}

int file::open_to_read(const char *name)
{
	int fd = open(name, O_RDONLY | O_CLOEXEC);
	if (fd < 0)
		return error_or_io();
	handle_ = fd;
	return 0;
}

int file::create_new(const std::string &name, const std::string &like_name)
{
	int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
	if (fd < 0)
		return error_or_io();
	handle_ = fd;
	struct stat like;
	if (stat(like_name.c_str(), &like) == 0 && S_ISREG(like.st_mode))
		(void)fchmod(fd, like.st_mode & 07777);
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

int file::lock(int seconds, bool &taken)
{
	double give_up = seconds_now() + seconds;
	for (;;) {
		if (flock(fd_of(handle_), LOCK_EX | LOCK_NB) == 0) {
			taken = true;
			return 0;
		}
		if (errno != EWOULDBLOCK && errno != EINTR)
			return error_or_io();
		if (seconds_now() >= give_up) {
			taken = false;
			return 0;
		}
		timespec pause = {0, 10 * 1000 * 1000};
		nanosleep(&pause, nullptr);
	}
}

int file::size(std::uint64_t &bytes)
{
	struct stat s;
	if (fstat(fd_of(handle_), &s) != 0)
		return error_or_io();
	bytes = static_cast<std::uint64_t>(s.st_size);
	return 0;
}

int file::read_at(std::uint64_t offset, char *buffer, std::size_t n, std::size_t &got)
{
	for (;;) {
		ssize_t r = pread(fd_of(handle_), buffer, n, static_cast<off_t>(offset));
		if (r >= 0) {
			got = static_cast<std::size_t>(r);
			return 0;
		}
		if (errno != EINTR)
			return error_or_io();
	}
}

int file::append(const std::string &bytes)
{
	return write_all(fd_of(handle_), bytes.data(), bytes.size());
}

// The kernel copies the bytes itself where it can; another file system,
// or a kernel without that copy, gets a plain loop.
int file::copy_text_to(file &to)
{
	int from = fd_of(handle_);
	loff_t offset = 0;
	for (;;) {
		ssize_t n = copy_file_range(from, &offset, fd_of(to.handle_), nullptr,
		    1 << 30, 0);
		if (n == 0)
			return 0;
		if (n > 0)
			continue;
		if (errno == EINTR)
			continue;
		if (errno == EXDEV || errno == EINVAL || errno == ENOSYS ||
		    errno == EOPNOTSUPP || errno == EBADF || errno == ETXTBSY)
			return copy_by_reading(from, offset, fd_of(to.handle_));
		return error_or_io();
	}
}

int file::cut_to(std::uint64_t bytes)
{
	if (ftruncate(fd_of(handle_), static_cast<off_t>(bytes)) != 0)
		return error_or_io();
	return 0;
}

bool file::same_file_as(const char *name)
{
	struct stat mine, other;
	if (fstat(fd_of(handle_), &mine) != 0 || stat(name, &other) != 0)
		return false;
	return mine.st_dev == other.st_dev && mine.st_ino == other.st_ino;
}

std::string link_target(const std::string &name)
{
	std::string path = name;
	// As many links as the system itself follows.
	for (int i = 0; i < 40; i++) {
		char target[PATH_MAX];
		ssize_t n = readlink(path.c_str(), target, sizeof target);
		if (n < 0 || static_cast<std::size_t>(n) == sizeof target)
			return path;
		std::string next(target, static_cast<std::size_t>(n));
		std::size_t slash = path.rfind('/');
		if (next[0] != '/' && slash != std::string::npos)
			next = path.substr(0, slash + 1) + next;
		path = next;
	}
	return path;
}

int replace_file(const std::string &from, const std::string &to)
{
	return rename(from.c_str(), to.c_str()) == 0 ? 0 : error_or_io();
}

int remove_file(const std::string &name)
{
	return unlink(name.c_str()) == 0 ? 0 : error_or_io();
}

std::string name_beside(const std::string &name)
{
	return name + ".new-" + std::to_string(getpid());
}
