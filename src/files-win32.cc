#include "files.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstring>

#include <emmintrin.h>
#include <windows.h>
#include <aclapi.h>

#include "byte_scans.h"
#include "parallel.h"
#include "utf16.h"

const bool windows_text_mode = true;
void (*on_long_wait)(const std::string &name) = nullptr;
const int cut_short_error = ERROR_HANDLE_EOF;

namespace {

HANDLE handle_of(std::intptr_t handle)
{
	return reinterpret_cast<HANDLE>(handle);
}

int last_error()
{
	DWORD error = GetLastError();
	return error != 0 ? static_cast<int>(error) : ERROR_GEN_FAILURE;
}

std::wstring wide(const std::string &text)
{
	return utf16_from_utf8(text);
}

std::string narrow(const wchar_t *text, std::size_t length)
{
	return utf8_from_utf16(text, length);
}

// A name with a lone surrogate has none, and is never a file's name here.
bool has_utf8_form(const wchar_t *text, std::size_t length)
{
	return narrow(text, length) != "\xFF";
}

// Programs such as a virus scanner or the search indexer open a file
// for a moment after it is written, an editor for as long as it shows
// it; Windows then refuses to share it.
bool is_held(DWORD error, const std::wstring &name)
{
	if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION)
		return true;
	if (error != ERROR_ACCESS_DENIED)
		return false;
	DWORD attributes = GetFileAttributesW(name.c_str());
	return attributes != INVALID_FILE_ATTRIBUTES &&
	    !(attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY));
}

// A path as a user writes it: without the prefix of the system's own
// long form.
std::string shown_path(const std::wstring &path)
{
	if (path.compare(0, 8, L"\\\\?\\UNC\\") == 0)
		return "\\\\" + narrow(path.data() + 8, path.size() - 8);
	if (path.compare(0, 4, L"\\\\?\\") == 0)
		return narrow(path.data() + 4, path.size() - 4);
	return narrow(path.data(), path.size());
}

// Long enough for a scanner to let go, short enough to be told soon that
// a program holds the file; and how long the run waits before it says
// which file it waits for.
const DWORD held_wait_ms = 4000;
const DWORD quiet_wait_ms = 1000;

// Tries again, with growing pauses, while another program holds the
// file, or Windows denies access to it, as it does while a scanner looks
// at it; then says it is held, or, where no program was seen to hold it,
// that access is denied.
template <class Attempt> int unless_held(const std::wstring &name, Attempt attempt)
{
	DWORD pause = 10, waited = 0;
	bool held = false, told = false;
	for (;;) {
		DWORD error = attempt();
		if (error == 0 || !is_held(error, name))
			return static_cast<int>(error);
		held = held || error != ERROR_ACCESS_DENIED;
		if (waited >= held_wait_ms)
			return held ? ERROR_SHARING_VIOLATION : ERROR_ACCESS_DENIED;
		if (!told && waited >= quiet_wait_ms && on_long_wait != nullptr) {
			on_long_wait(shown_path(name));
			told = true;
		}
		Sleep(pause);
		waited += pause;
		pause = std::min<DWORD>(pause * 2, 500);
	}
}

int open_handle(const std::string &name, DWORD access, DWORD disposition,
    DWORD attributes, std::intptr_t &handle)
{
	std::wstring path = wide(name);
	return unless_held(path, [&]() -> DWORD {
		HANDLE h = CreateFileW(path.c_str(), access,
		    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
		    disposition, attributes, nullptr);
		if (h == INVALID_HANDLE_VALUE)
			return last_error();
		handle = reinterpret_cast<std::intptr_t>(h);
		return 0;
	});
}

// Renames the file open in h, from, to to, replacing what is there.
// Windows 10 replaces a file that is open with delete sharing, as POSIX
// systems do; older Windows and Wine refuse that form (at once, asking
// nothing of the file system), and the rename they know, the one
// MoveFileEx makes, follows on the same handle; MoveFileEx itself only
// where that is refused too.
DWORD rename_open_file(HANDLE h, const std::wstring &from, const std::wstring &to)
{
	struct rename_info {
		DWORD flags;
		HANDLE root;
		DWORD length;
		WCHAR name[MAX_PATH];
	};
	std::size_t size = offsetof(rename_info, name) + (to.size() + 1) * sizeof(WCHAR);
	std::string buffer(std::max(size, sizeof(rename_info)), '\0');
	rename_info *info = reinterpret_cast<rename_info *>(buffer.data());
	info->length = static_cast<DWORD>(to.size() * sizeof(WCHAR));
	std::copy(to.begin(), to.end(), info->name);
	info->flags = 0x1 | 0x2; // replace if it exists, with POSIX semantics
	// FileRenameInfoEx, which the headers name only for Windows 10.
	const auto rename_info_ex = static_cast<FILE_INFO_BY_HANDLE_CLASS>(22);
	const DWORD bytes = static_cast<DWORD>(buffer.size());
	if (SetFileInformationByHandle(h, rename_info_ex, info, bytes))
		return 0;
	info->flags = TRUE; // FILE_RENAME_INFO's ReplaceIfExists, in the same place
	if (SetFileInformationByHandle(h, FileRenameInfo, info, bytes))
		return 0;
	return MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING) ? 0 : last_error();
}

int write_all(HANDLE h, std::string_view bytes)
{
	const char *data = bytes.data();
	std::size_t n = bytes.size();
	while (n > 0) {
		DWORD chunk = n > (1u << 30) ? (1u << 30) : static_cast<DWORD>(n);
		DWORD written;
		if (!WriteFile(h, data, chunk, &written, nullptr))
			return last_error();
		if (written == 0)
			return ERROR_DISK_FULL;
		data += written;
		n -= written;
	}
	return 0;
}

bool identify(HANDLE h, BY_HANDLE_FILE_INFORMATION &info)
{
	return GetFileInformationByHandle(h, &info) != 0;
}

// How far past the ends of what it is given with_crs reads and writes,
// which the buffers have room for.
const std::size_t with_crs_reads_past = 32, with_crs_writes_past = 32;

void copy_32(char *out, const char *p)
{
	for (int at = 0; at < 32; at += 16)
		_mm_storeu_si128(reinterpret_cast<__m128i *>(out + at),
		    _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + at)));
}

// Bit i for each of the 32 bytes from p that is a LF without a CR
// before it; cr_before for a CR just before p.
std::uint32_t bare_lf_bits(const unsigned char *p, std::uint32_t cr_before, std::uint32_t &crs)
{
	crs = bits_equal_to(p, '\r');
	return bits_equal_to(p, '\n') & ~(crs << 1 | cr_before);
}

// Whether a LF from p to before end has no CR before it.
bool has_bare_lf(const char *p, const char *end, bool after_cr)
{
	const auto *u = reinterpret_cast<const unsigned char *>(p);
	const auto *stop = reinterpret_cast<const unsigned char *>(end);
	std::uint32_t cr_before = after_cr, crs = 0;
	for (; stop - u >= 32; u += 32) {
		if (bare_lf_bits(u, cr_before, crs) != 0)
			return true;
		cr_before = crs >> 31;
	}
	for (; u < stop; u++) {
		if (*u == '\n' && !cr_before)
			return true;
		cr_before = *u == '\r';
	}
	return false;
}

// Copies from p to before end into out, a CR put before every LF that
// has none, 32 bytes at a time: the 32 are copied, then again from each
// such LF on, one further along, and its CR put before it. Returns the
// end of what it wrote.
char *with_crs(const char *p, const char *end, bool after_cr, char *out)
{
	std::uint32_t cr_before = after_cr, crs = 0;
	while (p < end) {
		const std::size_t n = std::min<std::size_t>(32, static_cast<std::size_t>(end - p));
		std::uint32_t bare = bare_lf_bits(reinterpret_cast<const unsigned char *>(p), cr_before,
		    crs);
		if (n < 32)
			bare &= (std::uint32_t{1} << n) - 1;
		copy_32(out, p);
		for (; bare != 0; bare &= bare - 1) {
			const unsigned at = static_cast<unsigned>(__builtin_ctz(bare));
			copy_32(out + at + 1, p + at);
			out[at] = '\r';
			out++;
		}
		cr_before = crs >> (n - 1) & 1;
		p += n;
		out += n;
	}
	return out;
}

// A handle that reads what a name leads to, not its content: a folder
// opens too.
HANDLE open_to_look(const std::string &name)
{
	return CreateFileW(wide(name).c_str(), FILE_READ_ATTRIBUTES,
	    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
	    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

file_kind kind_of_handle(HANDLE h)
{
	BY_HANDLE_FILE_INFORMATION info;
	if (!identify(h, info))
		return file_kind::other;
	if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
		return file_kind::folder;
	return GetFileType(h) == FILE_TYPE_DISK ? file_kind::regular : file_kind::other;
}

} // namespace

std::string system_reason(int error)
{
	wchar_t *text = nullptr;
	DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER |
	    FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
	    static_cast<DWORD>(error), 0, reinterpret_cast<wchar_t *>(&text), 0, nullptr);
	if (n == 0)
		return "system error " + std::to_string(error);
	std::string reason = narrow(text, n);
	LocalFree(text);
	// The message stands inside a line of the tool's.
	while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' ||
	    reason.back() == ' ' || reason.back() == '.'))
		reason.pop_back();
	return reason;
}

bool is_missing_file(int error)
{
	return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

bool is_out_of_handles(int error)
{
	return error == ERROR_TOO_MANY_OPEN_FILES;
}

// By the file's ID, which a handle that Wine made of a host's descriptor
// gives, though without its volume's serial number. Only a file: Wine
// gives a pipe the number of its host inode as its ID, which a file of
// another file system may have too.
bool stream_is_file(int stream, const std::string &name)
{
	HANDLE h = GetStdHandle(stream == 1 ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
	FILE_ID_INFO s, f;
	if (h == INVALID_HANDLE_VALUE || h == nullptr || GetFileType(h) != FILE_TYPE_DISK ||
	    !GetFileInformationByHandleEx(h, FileIdInfo, &s, sizeof s))
		return false;
	HANDLE named = open_to_look(name);
	if (named == INVALID_HANDLE_VALUE)
		return false;
	bool known = GetFileInformationByHandleEx(named, FileIdInfo, &f, sizeof f);
	CloseHandle(named);
	return known && std::memcmp(&s.FileId, &f.FileId, sizeof s.FileId) == 0 &&
	    (s.VolumeSerialNumber == 0 || s.VolumeSerialNumber == f.VolumeSerialNumber);
}

std::string current_folder()
{
	DWORD n = GetCurrentDirectoryW(0, nullptr);
	std::wstring folder(n, L'\0');
	n = GetCurrentDirectoryW(n, folder.data());
	if (n == 0 || n >= folder.size() || !has_utf8_form(folder.data(), n))
		return unnamed_folder;
	return narrow(folder.data(), n);
}

file::~file()
{
	close();
}

int file::open_to_append(const char *name)
{
	return open_handle(name, GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING,
	    FILE_ATTRIBUTE_NORMAL, handle_);
}

int file::open_to_read(const char *name)
{
	return open_handle(name, GENERIC_READ, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, handle_);
}

int file::is_named(const char *name, bool &same)
{
	BY_HANDLE_FILE_INFORMATION mine, named;
	if (!identify(handle_of(handle_), mine))
		return last_error();
	HANDLE h = open_to_look(name);
	if (h == INVALID_HANDLE_VALUE) {
		int e = last_error();
		if (!is_missing_file(e))
			return e;
		same = false;
		return 0;
	}
	bool known = identify(h, named);
	int e = known ? 0 : last_error();
	CloseHandle(h);
	if (!known)
		return e;
	same = mine.dwVolumeSerialNumber == named.dwVolumeSerialNumber &&
	    mine.nFileIndexHigh == named.nFileIndexHigh && mine.nFileIndexLow == named.nFileIndexLow;
	return 0;
}

// The new file keeps what Windows keeps of a file it replaces: whether
// it is hidden, a system file, to be archived or indexed.
int file::create_new(const std::string &name, const std::string &like_name)
{
	DWORD like = GetFileAttributesW(wide(like_name).c_str());
	DWORD kept = like == INVALID_FILE_ATTRIBUTES ? 0 : like & (FILE_ATTRIBUTE_HIDDEN |
	    FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED);
	return open_handle(name, GENERIC_WRITE | WRITE_DAC | WRITE_OWNER, CREATE_NEW,
	    kept ? kept : FILE_ATTRIBUTE_NORMAL, handle_);
}

// Who owns the file and who may do what with it, as ReplaceFileW keeps
// them: a new file gets its folder's instead.
int file::take_on(const std::string &like_name, bool &kept)
{
	kept = true;
	HANDLE like = CreateFileW(wide(like_name).c_str(), READ_CONTROL,
	    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
	    FILE_FLAG_BACKUP_SEMANTICS, nullptr);
	if (like == INVALID_HANDLE_VALUE) {
		int e = last_error();
		return is_missing_file(e) ? 0 : e;
	}
	const SECURITY_INFORMATION what = OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION |
	    DACL_SECURITY_INFORMATION;
	PSID owner = nullptr, group = nullptr;
	PACL access = nullptr;
	PSECURITY_DESCRIPTOR descriptor = nullptr;
	DWORD e = GetSecurityInfo(like, SE_FILE_OBJECT, what, &owner, &group, &access, nullptr,
	    &descriptor);
	CloseHandle(like);
	if (e != ERROR_SUCCESS)
		return static_cast<int>(e);
	// Inherited entries stay inherited, as they were.
	SECURITY_DESCRIPTOR_CONTROL control = 0;
	DWORD revision = 0;
	GetSecurityDescriptorControl(descriptor, &control, &revision);
	SECURITY_INFORMATION given = what | ((control & SE_DACL_PROTECTED) ?
	    PROTECTED_DACL_SECURITY_INFORMATION : UNPROTECTED_DACL_SECURITY_INFORMATION);
	kept = SetSecurityInfo(handle_of(handle_), SE_FILE_OBJECT, given, owner, group, access,
	    nullptr) == ERROR_SUCCESS;
	LocalFree(descriptor);
	return 0;
}

int file::open_to_overwrite(const std::string &name)
{
	return open_handle(name, GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
	    handle_);
}

int file::reserve(std::uint64_t)
{
	return 0;
}

int file::keep_open_in(file &other)
{
	HANDLE copy;
	if (!DuplicateHandle(GetCurrentProcess(), handle_of(handle_), GetCurrentProcess(), &copy, 0,
	    FALSE, DUPLICATE_SAME_ACCESS))
		return last_error();
	other.close();
	other.handle_ = reinterpret_cast<std::intptr_t>(copy);
	return 0;
}

int file::close()
{
	if (handle_ == invalid)
		return 0;
	HANDLE h = handle_of(handle_);
	handle_ = invalid;
	return CloseHandle(h) ? 0 : last_error();
}

int file::kind(file_kind &kind)
{
	HANDLE h = handle_of(handle_);
	BY_HANDLE_FILE_INFORMATION info;
	if (GetFileType(h) != FILE_TYPE_DISK)
		kind = file_kind::other;
	else if (!identify(h, info))
		return last_error();
	else
		kind = info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY ? file_kind::folder :
		    file_kind::regular;
	return 0;
}

int file::stamp(file_stamp &stamp)
{
	BY_HANDLE_FILE_INFORMATION info;
	if (!identify(handle_of(handle_), info))
		return last_error();
	stamp.volume = info.dwVolumeSerialNumber;
	stamp.index = static_cast<std::uint64_t>(info.nFileIndexHigh) << 32 | info.nFileIndexLow;
	stamp.size = static_cast<std::uint64_t>(info.nFileSizeHigh) << 32 | info.nFileSizeLow;
	stamp.written = static_cast<std::uint64_t>(info.ftLastWriteTime.dwHighDateTime) << 32 |
	    info.ftLastWriteTime.dwLowDateTime;
	FILE_BASIC_INFO basic;
	if (!GetFileInformationByHandleEx(handle_of(handle_), FileBasicInfo, &basic, sizeof basic))
		return last_error();
	stamp.changed = static_cast<std::uint64_t>(basic.ChangeTime.QuadPart);
	return 0;
}

// The lock covers one byte far past any end the file will have, so that
// it keeps other runs out without getting in the way of anyone's reading.
int file::lock(int seconds, bool &taken)
{
	ULONGLONG give_up = GetTickCount64() + static_cast<ULONGLONG>(seconds) * 1000;
	for (;;) {
		OVERLAPPED at = {};
		at.Offset = 0xFFFFFFFE;
		at.OffsetHigh = 0x7FFFFFFF;
		if (LockFileEx(handle_of(handle_),
		    LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
			taken = true;
			return 0;
		}
		DWORD error = GetLastError();
		if (error != ERROR_LOCK_VIOLATION && error != ERROR_IO_PENDING)
			return last_error();
		if (GetTickCount64() >= give_up) {
			taken = false;
			return 0;
		}
		Sleep(lock_poll_ms);
	}
}

int file::position(std::uint64_t &offset)
{
	LARGE_INTEGER zero = {}, at;
	if (!SetFilePointerEx(handle_of(handle_), zero, &at, FILE_CURRENT))
		return last_error();
	offset = static_cast<std::uint64_t>(at.QuadPart);
	return 0;
}

int file::size(std::uint64_t &bytes)
{
	LARGE_INTEGER s;
	if (!GetFileSizeEx(handle_of(handle_), &s))
		return last_error();
	bytes = static_cast<std::uint64_t>(s.QuadPart);
	return 0;
}

int file::read_at(std::uint64_t offset, char *buffer, std::size_t n, std::size_t &got)
{
	OVERLAPPED at = {};
	at.Offset = static_cast<DWORD>(offset);
	at.OffsetHigh = static_cast<DWORD>(offset >> 32);
	DWORD r = 0;
	DWORD chunk = n > (1u << 30) ? (1u << 30) : static_cast<DWORD>(n);
	if (!ReadFile(handle_of(handle_), buffer, chunk, &r, &at) &&
	    GetLastError() != ERROR_HANDLE_EOF)
		return last_error();
	got = r;
	return 0;
}

int file::append(const std::string &bytes)
{
	LARGE_INTEGER zero = {};
	if (!SetFilePointerEx(handle_of(handle_), zero, nullptr, FILE_END))
		return last_error();
	return write_all(handle_of(handle_), bytes);
}

int file::write_next(const std::string &bytes)
{
	return write_all(handle_of(handle_), bytes);
}

// Pages are made as they are first written.
void ready_to_write(char *, std::size_t)
{
}

namespace {

// Up to n bytes from where the last read ended. Wine asks its server
// about every read at an offset; reading in turn, it asks nothing.
int read_next(HANDLE h, char *buffer, std::size_t n, std::size_t &got)
{
	DWORD r = 0;
	DWORD chunk = n > (1u << 30) ? (1u << 30) : static_cast<DWORD>(n);
	if (!ReadFile(h, buffer, chunk, &r, nullptr))
		return last_error();
	got = r;
	return 0;
}

using look_at = std::function<void(const char *, std::size_t)>;

// Writes blocks of the list, in order, at the end of to, a CR added
// before every LF without one where add_crs; a CR LF may be split
// between two blocks.
class text_writer {
public:
	text_writer(HANDLE to, bool add_crs) : to_(to), add_crs_(add_crs) {}

	// Room for what with_crs writes past the end of a block, and for a CR
	// before every byte.
	static constexpr std::size_t out_bytes = 2 * read_block_bytes + with_crs_writes_past;

	// The n bytes from p, where readable bytes from p can be read.
	int write(const char *p, std::size_t n, std::size_t readable)
	{
		if (!add_crs_)
			return write_all(to_, std::string_view(p, n));
		// Touched only as far as a copy fills it.
		static char out[out_bytes];
		return write_out(with_crs_in(out, p, n, readable));
	}

	bool adds_crs() const { return add_crs_; }

	// The n bytes from p with their CRs: the bytes themselves where they
	// need none, as in a list of CR LF, or else a copy in out, of
	// out_bytes. with_crs reads past what it is given, and the last bytes
	// go through a buffer where those are not there to read.
	std::string_view with_crs_in(char *out, const char *p, std::size_t n, std::size_t readable)
	{
		const bool after_cr = after_cr_;
		after_cr_ = p[n - 1] == '\r';
		if (!has_bare_lf(p, p + n, after_cr))
			return std::string_view(p, n);
		const std::size_t past = with_crs_reads_past;
		std::size_t whole = readable - n >= past ? n : n - std::min(n, past);
		char *end = with_crs(p, p + whole, after_cr, out);
		if (whole < n) {
			char tail[2 * past];
			std::memcpy(tail, p + whole, n - whole);
			end = with_crs(tail, tail + (n - whole), whole > 0 ? p[whole - 1] == '\r' : after_cr, end);
		}
		return std::string_view(out, static_cast<std::size_t>(end - out));
	}

	int write_out(std::string_view bytes) { return write_all(to_, bytes); }

private:
	HANDLE to_;
	bool add_crs_;
	bool after_cr_ = false;
};

// What one thread changes and another waits on.
class shared_state {
public:
	template <class Change> void change(Change c)
	{
		AcquireSRWLockExclusive(&lock_);
		c();
		WakeAllConditionVariable(&changed_);
		ReleaseSRWLockExclusive(&lock_);
	}
	template <class Look> void locked(Look look)
	{
		AcquireSRWLockExclusive(&lock_);
		look();
		ReleaseSRWLockExclusive(&lock_);
	}
	// Waits while busy() holds, then runs then() under the lock. Where
	// each thread of the copy has a core of its own, it looks again for a
	// while before it sleeps: a thread asleep takes longer to wake, under
	// Wine, than a block takes to copy.
	template <class Busy, class Then> void wait(Busy busy, Then then)
	{
		AcquireSRWLockExclusive(&lock_);
		if (awake_ && busy()) {
			const std::uint64_t until = ticks() + ticks_per_second() / 1000;
			do {
				ReleaseSRWLockExclusive(&lock_);
				for (int i = 0; i < 20; i++)
					_mm_pause();
				AcquireSRWLockExclusive(&lock_);
			} while (busy() && ticks() < until);
		}
		while (busy())
			SleepConditionVariableSRW(&changed_, &lock_, INFINITE, 0);
		then();
		ReleaseSRWLockExclusive(&lock_);
	}

private:
	static std::uint64_t ticks()
	{
		LARGE_INTEGER now;
		QueryPerformanceCounter(&now);
		return static_cast<std::uint64_t>(now.QuadPart);
	}
	static std::uint64_t ticks_per_second()
	{
		LARGE_INTEGER frequency;
		QueryPerformanceFrequency(&frequency);
		return static_cast<std::uint64_t>(frequency.QuadPart);
	}

	SRWLOCK lock_ = SRWLOCK_INIT;
	CONDITION_VARIABLE changed_ = CONDITION_VARIABLE_INIT;
	const bool awake_ = cores_at_hand() >= 4;
};

// A file of more than a block is read a block at a time, in turn, into a
// ring of blocks: under Wine each page of a view that the system maps
// cost more than reading it, and a read at an offset asks Wine's server.
// One thread reads each block, this one gives it to look, and a third
// writes the first bytes (with a fourth where it adds CRs): under Wine
// each takes about as long as another. A block is read into again only
// once it is looked at and written, so memory stays the same whatever
// the file's size. Until a thread begins its work, the one before it
// does that work too rather than wait, since under Wine a thread takes
// milliseconds to start. Small blocks leave fewer pages to touch for the
// first time, each of which costs the system more than copying it.
constexpr std::size_t ring_blocks = 4, ring_block_bytes = 256 * 1024;

class block_pipe {
public:
	// Reads from, from where it stands; the first bytes go to writer.
	block_pipe(HANDLE from, std::uint64_t bytes, text_writer &writer)
	    : from_(from), bytes_(bytes), writer_(writer)
	{
	}

	// The reader's side: the file block by block to its end, given to
	// look on this thread and read on another, or its first bytes where
	// there is no look; a read that fails ends the reading at its error.
	int read_blocks(const look_at *look)
	{
		look_ = look;
		try {
			if (look == nullptr) {
				while (fill_next())
					;
			} else if (!run_together([&] { fill_ahead(); }, [&] { look_behind(); })) {
				look_behind();
			}
		} catch (...) {
			end_reading();
			throw;
		}
		end_reading();
		return read_error_;
	}
	std::uint64_t bytes_read() const { return look_ != nullptr ? looked_ : filled_; }

	// The writer's side: the first bytes as they are read, until the
	// reading ends or a write fails. Where the copy adds CRs, a block gets
	// them here while another thread writes the block before.
	void write_behind()
	{
		if (!writer_.adds_crs() || !run_together([&] { write_out(); }, [&] { add_crs(); }))
			follow_reading([&](const piece &b) { return writer_.write(b.at, b.n, b.readable); });
		state_.change([&] { writer_done_ = true; });
	}
	int write_error() const { return write_error_; }

private:
	static constexpr std::uint64_t ring_bytes = ring_blocks * ring_block_bytes;

	// Each block is followed by room for what with_crs reads past it.
	static char *block_at(std::uint64_t at)
	{
		// Touched only as far as a copy fills them.
		static char ring[ring_blocks][ring_block_bytes + with_crs_reads_past];
		return ring[at / ring_block_bytes % ring_blocks] + at % ring_block_bytes;
	}

	// Nothing more is read or looked at, and nobody waits for either.
	void end_reading()
	{
		state_.change([&] { filling_done_ = looking_done_ = true; });
	}

	// Gives look what is read, reading on this thread until the reading
	// begins on its own.
	void look_behind()
	{
		try {
			look_at_each();
		} catch (...) {
			end_reading();
			throw;
		}
	}

	void look_at_each()
	{
		for (;;) {
			bool read_here = false, ended = false;
			std::uint64_t at = 0;
			piece b{};
			state_.wait([&] { return looked_ == filled_ && !filling_done_ && filler_begun_; },
			    [&] {
				    at = looked_;
				    ended = looked_ == filled_ && filling_done_;
				    read_here = looked_ == filled_ && !ended;
				    reading_here_ = read_here;
				    if (looked_ < filled_)
					    b = piece_at(looked_, filled_);
			    });
			if (ended)
				return;
			if (read_here) {
				(void)fill_next();
				continue;
			}
			(*look_)(b.at, b.n);
			state_.change([&] { looked_ = at + b.n; });
		}
	}

	void fill_ahead()
	{
		state_.wait([&] { return reading_here_; }, [&] { filler_begun_ = true; });
		while (fill_next())
			;
	}

	// Reads the next bytes into their block, once it is free; false once
	// the reading ended, at the file's end, an error or a stop.
	bool fill_next()
	{
		std::uint64_t at = 0;
		bool stopped = false;
		state_.locked([&] {
			at = filled_;
			stopped = filling_done_;
		});
		if (stopped || (look_ == nullptr && at >= bytes_))
			return false;
		const std::size_t in_block = static_cast<std::size_t>(at % ring_block_bytes);
		if (in_block == 0 && at >= ring_bytes)
			make_room(at);
		std::size_t want = ring_block_bytes - in_block;
		if (look_ == nullptr)
			want = static_cast<std::size_t>(std::min<std::uint64_t>(want, bytes_ - at));
		std::size_t got = 0;
		int e = read_next(from_, block_at(at), want, got);
		state_.change([&] {
			reading_here_ = false;
			if (e != 0 || got == 0) {
				read_error_ = e;
				filling_done_ = true;
			} else if (!filling_done_) {
				filled_ = at + got;
			}
		});
		return e == 0 && got > 0;
	}

	// The bytes from at before upto that are in at's block, and how many
	// from there may be read: past the end of a block, with_crs may read;
	// within one, the reader may be filling what follows.
	struct piece {
		const char *at;
		std::size_t n, readable;
		std::uint64_t from;
	};
	static piece piece_at(std::uint64_t at, std::uint64_t upto)
	{
		const std::size_t left = ring_block_bytes - static_cast<std::size_t>(at % ring_block_bytes);
		const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left, upto - at));
		return {block_at(at), n, n == left ? n + with_crs_reads_past : n, at};
	}

	// The block for the bytes from at last held those ring_bytes before:
	// it is read into once they are looked at and written, or need not be;
	// until the writer begins, this thread writes them.
	void make_room(std::uint64_t at)
	{
		const std::uint64_t old_end = at - ring_bytes + ring_block_bytes;
		auto in_use = [&] {
			return !writer_done_ && write_error_ == 0 &&
			    (written_ < std::min(bytes_, old_end) || out_from_[0] < old_end ||
			        out_from_[1] < old_end);
		};
		auto looking = [&] { return look_ != nullptr && !looking_done_ && looked_ < old_end; };
		for (;;) {
			bool stand_in = false;
			piece b{};
			std::uint64_t from = 0;
			state_.wait([&] { return (in_use() && writer_begun_) || looking(); }, [&] {
				stand_in = stand_in_ = in_use();
				from = written_;
				b = piece_at(from, std::min(filled_, bytes_));
			});
			if (!stand_in)
				return;
			int e = writer_.write(b.at, b.n, b.readable);
			state_.change([&] {
				stand_in_ = false;
				written_ = from + b.n;
				if (write_error_ == 0)
					write_error_ = e;
			});
		}
	}

	// Gives step the first bytes, up to a block at a time, as they are
	// read, until the reading ends or a write fails; what step was given
	// may be read into again once it returns.
	template <class Step> void follow_reading(Step step)
	{
		state_.wait([&] { return stand_in_; }, [&] { writer_begun_ = true; });
		for (;;) {
			std::uint64_t upto = 0, at = 0;
			bool failed = false;
			state_.wait([&] {
				return filled_ <= written_ && written_ < bytes_ && !filling_done_ &&
				    write_error_ == 0;
			}, [&] {
				upto = std::min(filled_, bytes_);
				at = written_;
				failed = write_error_ != 0;
			});
			if (upto <= at || failed)
				return;
			const piece b = piece_at(at, upto);
			int e = step(b);
			state_.change([&] {
				written_ = at + b.n;
				if (write_error_ == 0)
					write_error_ = e;
			});
		}
	}

	// Each block with its CRs into one of two buffers in turn, once the
	// writes are done with it; a block that needs none is written from
	// the ring, and kept there until it is.
	void add_crs()
	{
		// Touched only as far as a copy fills them.
		static char out[2][text_writer::out_bytes];
		std::size_t k = 0;
		follow_reading([&](const piece &b) {
			if (!free_out(k))
				return cut_short_error;
			std::string_view bytes = writer_.with_crs_in(out[k], b.at, b.n, b.readable);
			state_.change([&] {
				out_[k] = bytes;
				if (bytes.data() == b.at)
					out_from_[k] = b.from;
			});
			k ^= 1;
			return 0;
		});
		state_.change([&] { crs_done_ = true; });
	}

	// Waits until buffer k is written, writing the oldest buffer on this
	// thread until the writes begin on theirs; false where they ended.
	bool free_out(std::size_t k)
	{
		for (;;) {
			bool stand_in = false, ended = false;
			std::size_t oldest = 0;
			std::string_view bytes;
			state_.wait([&] { return !written_out_ && out_[k].data() != nullptr && out_begun_; },
			    [&] {
				    ended = written_out_;
				    stand_in = out_stand_in_ = !ended && out_[k].data() != nullptr;
				    oldest = next_out_;
				    bytes = out_[oldest];
			    });
			if (!stand_in)
				return !ended;
			(void)write_buffer(oldest, bytes);
		}
	}

	// The buffers in the order they are filled, until there are no more
	// or a write fails.
	void write_out()
	{
		state_.wait([&] { return out_stand_in_; }, [&] { out_begun_ = true; });
		for (;;) {
			std::size_t k = 0;
			std::string_view bytes;
			state_.wait([&] { return out_[next_out_].data() == nullptr && !crs_done_; },
			    [&] {
				    k = next_out_;
				    bytes = out_[k];
			    });
			if (bytes.data() == nullptr || write_buffer(k, bytes) != 0)
				break;
		}
		state_.change([&] { written_out_ = true; });
	}

	// Writes the bytes of buffer k, the oldest, and lets it go.
	int write_buffer(std::size_t k, std::string_view bytes)
	{
		int e = writer_.write_out(bytes);
		state_.change([&] {
			out_[k] = {};
			out_from_[k] = no_offset;
			next_out_ = k ^ 1;
			out_stand_in_ = false;
			if (e != 0) {
				written_out_ = true;
				write_error_ = e;
			}
		});
		return e;
	}

	HANDLE from_;
	std::uint64_t bytes_;
	text_writer &writer_;
	const look_at *look_ = nullptr;
	// How far the file is read, looked at and written; whether the reading
	// and the looking ended, and the reading's error.
	std::uint64_t filled_ = 0, looked_ = 0, written_ = 0;
	bool filling_done_ = false, looking_done_ = false, writer_done_ = false;
	int read_error_ = 0;
	// Whether the reading has begun on its own thread, and whether the
	// thread that looks reads a block in its stead.
	bool filler_begun_ = false, reading_here_ = false;
	// Whether the writer has begun, and whether the reading thread writes
	// a block in its stead.
	bool writer_begun_ = false, stand_in_ = false;
	// Blocks with their CRs, waiting to be written, and which is the
	// oldest; where in the list those written from the ring begin;
	// whether the CRs are all added, whether the writes ended, whether
	// they have begun on their own thread, and whether the thread that
	// adds CRs writes a buffer in their stead.
	static constexpr std::uint64_t no_offset = ~std::uint64_t{0};
	std::string_view out_[2];
	std::uint64_t out_from_[2] = {no_offset, no_offset};
	std::size_t next_out_ = 0;
	bool crs_done_ = false, written_out_ = false, out_begun_ = false, out_stand_in_ = false;
	int write_error_ = 0;
	shared_state state_;
};

struct copy_outcome {
	std::uint64_t read = 0;
	int read_error = 0;
	int write_error = 0;
};

// The copy through the ring of blocks; false, with nothing done, where
// what it reads is a block or less, or no second thread can be had.
bool copy_in_turn(HANDLE from, text_writer &writer, std::uint64_t bytes, const look_at *look,
    copy_outcome &o)
{
	LARGE_INTEGER size;
	if (!GetFileSizeEx(from, &size))
		return false;
	std::uint64_t span = static_cast<std::uint64_t>(size.QuadPart);
	if (look == nullptr)
		span = std::min(span, bytes);
	if (span <= read_block_bytes)
		return false;
	block_pipe pipe(from, bytes, writer);
	if (!run_together([&] { pipe.write_behind(); },
	        [&] { o.read_error = pipe.read_blocks(look); }))
		return false;
	o.read = pipe.bytes_read();
	o.write_error = pipe.write_error();
	return true;
}

// One block at a time, on this thread.
copy_outcome copy_read(HANDLE from, text_writer &writer, std::uint64_t bytes, const look_at *look)
{
	// Touched only as far as a copy fills it.
	static char block[read_block_bytes];
	copy_outcome o;
	// A copy that failed stops the reading only where nothing looks at it.
	while (look != nullptr || o.read < bytes) {
		std::size_t want = read_block_bytes;
		if (look == nullptr)
			want = static_cast<std::size_t>(std::min<std::uint64_t>(want, bytes - o.read));
		std::size_t got = 0;
		if ((o.read_error = read_next(from, block, want, got)) != 0 || got == 0)
			break;
		if (look != nullptr)
			(*look)(block, got);
		std::size_t copied = o.read >= bytes ? 0 : static_cast<std::size_t>(
		    std::min<std::uint64_t>(got, bytes - o.read));
		o.read += got;
		if (o.write_error == 0 && copied > 0)
			o.write_error = writer.write(block, copied, copied);
		if (o.write_error != 0 && look == nullptr)
			break;
	}
	return o;
}

// Reading CR LF as LF and writing LF as CR LF leaves a CR before every
// LF: the copy adds one where the list has a bare LF. It reads the file
// from its start to bytes or, for look, to its end, gives look every
// block, and writes the first bytes at the end of to.
copy_outcome copy_blocks(HANDLE from, HANDLE to, std::uint64_t bytes, bool add_crs,
    const look_at *look)
{
	text_writer writer(to, add_crs);
	copy_outcome o;
	LARGE_INTEGER start = {};
	if (!SetFilePointerEx(from, start, nullptr, FILE_BEGIN)) {
		o.read_error = last_error();
		return o;
	}
	if (!copy_in_turn(from, writer, bytes, look, o))
		o = copy_read(from, writer, bytes, look);
	if (o.read_error == 0 && look == nullptr && o.read < bytes)
		o.read_error = cut_short_error;
	return o;
}

} // namespace

// The copy of a file of more than a block reads, writes and adds CRs on
// three threads of its own.
void file::get_ready_to_copy()
{
	LARGE_INTEGER size;
	if (GetFileSizeEx(handle_of(handle_), &size) &&
	    static_cast<std::uint64_t>(size.QuadPart) > read_block_bytes)
		get_threads_ready(3);
}

int file::copy_to(file &to, std::uint64_t bytes, std::uint64_t bare_line_feeds)
{
	copy_outcome o = copy_blocks(handle_of(handle_), handle_of(to.handle_), bytes,
	    bare_line_feeds != 0, nullptr);
	return o.read_error != 0 ? o.read_error : o.write_error;
}

void file::copy_looking(file &to, std::uint64_t bytes, const look_at &look, std::uint64_t &read,
    int &read_error, int &write_error)
{
	copy_outcome o = copy_blocks(handle_of(handle_), handle_of(to.handle_), bytes, true, &look);
	read = o.read;
	read_error = o.read_error;
	write_error = o.write_error;
}

int file::cut_to(std::uint64_t bytes)
{
	LARGE_INTEGER at;
	at.QuadPart = static_cast<LONGLONG>(bytes);
	if (!SetFilePointerEx(handle_of(handle_), at, nullptr, FILE_BEGIN) ||
	    !SetEndOfFile(handle_of(handle_)))
		return last_error();
	return 0;
}

file_kind kind_of(const std::string &name)
{
	HANDLE h = open_to_look(name);
	if (h == INVALID_HANDLE_VALUE)
		return GetLastError() == ERROR_CANT_RESOLVE_FILENAME ? file_kind::link_loop :
		    file_kind::missing;
	file_kind kind = kind_of_handle(h);
	CloseHandle(h);
	return kind;
}

bool same_file(const std::string &a, const std::string &b)
{
	HANDLE x = open_to_look(a);
	if (x == INVALID_HANDLE_VALUE)
		return false;
	HANDLE y = open_to_look(b);
	BY_HANDLE_FILE_INFORMATION one, other;
	bool same = y != INVALID_HANDLE_VALUE && identify(x, one) && identify(y, other) &&
	    one.dwVolumeSerialNumber == other.dwVolumeSerialNumber &&
	    one.nFileIndexHigh == other.nFileIndexHigh &&
	    one.nFileIndexLow == other.nFileIndexLow;
	CloseHandle(x);
	if (y != INVALID_HANDLE_VALUE)
		CloseHandle(y);
	return same;
}

std::string own_executable()
{
	std::wstring name(MAX_PATH, L'\0');
	for (;;) {
		DWORD n = GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
		if (n == 0)
			return "";
		if (n < name.size())
			return narrow(name.data(), n);
		name.resize(name.size() * 2);
	}
}

std::string executable_folder()
{
	std::string name = own_executable();
	if (name == "\xFF")
		return "";
	std::size_t slash = name.find_last_of("\\/");
	return slash == std::string::npos ? "" : name.substr(0, slash);
}

std::string in_folder(const std::string &folder, const char *name)
{
	return folder.back() == '\\' ? folder + name : folder + "\\" + name;
}

bool is_link(const std::string &name)
{
	DWORD attributes = GetFileAttributesW(wide(name).c_str());
	return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

// The system's final name of the file resolves every link, whether
// Windows' own or, under Wine, the host's.
std::string link_target(const std::string &name)
{
	HANDLE h = open_to_look(name);
	if (h == INVALID_HANDLE_VALUE)
		return name;
	std::wstring target(MAX_PATH, L'\0');
	DWORD n = GetFinalPathNameByHandleW(h, target.data(),
	    static_cast<DWORD>(target.size()), FILE_NAME_NORMALIZED);
	if (n >= target.size()) {
		target.resize(n + 1);
		n = GetFinalPathNameByHandleW(h, target.data(),
		    static_cast<DWORD>(target.size()), FILE_NAME_NORMALIZED);
	}
	CloseHandle(h);
	if (n == 0 || n >= target.size())
		return name;
	if (!has_utf8_form(target.data(), n))
		return "";
	return narrow(target.data(), n);
}

int replacing_changes(const std::string &name, bool &changes)
{
	changes = false;
	HANDLE h = open_to_look(name);
	if (h == INVALID_HANDLE_VALUE) {
		int e = last_error();
		return is_missing_file(e) ? 0 : e;
	}
	BY_HANDLE_FILE_INFORMATION info;
	int e = identify(h, info) ? 0 : last_error();
	CloseHandle(h);
	changes = e == 0 && info.nNumberOfLinks > 1;
	return e;
}

replacement::~replacement()
{
	drop();
}

int replacement::ready(const std::string &from, const std::string &to)
{
	drop();
	if (int e = open_handle(from, DELETE | SYNCHRONIZE, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
	    handle_))
		return e;
	from_ = from;
	to_ = to;
	return 0;
}

int replacement::replace()
{
	std::wstring source = wide(from_), target = wide(to_);
	int e = unless_held(target, [&] {
		return rename_open_file(handle_of(handle_), source, target);
	});
	drop();
	return e;
}

void replacement::drop()
{
	if (handle_ != -1)
		CloseHandle(handle_of(handle_));
	handle_ = -1;
	from_.clear();
	to_.clear();
}

int wait_while_held(const std::string &name)
{
	std::wstring path = wide(name);
	int e = unless_held(path, [&]() -> DWORD {
		HANDLE h = CreateFileW(path.c_str(), DELETE,
		    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
		    FILE_FLAG_BACKUP_SEMANTICS, nullptr);
		if (h == INVALID_HANDLE_VALUE)
			return last_error();
		CloseHandle(h);
		return 0;
	});
	return is_missing_file(e) ? 0 : e;
}

bool is_held_by_another_program(int error)
{
	return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION;
}

bool is_access_denied(int error)
{
	return error == ERROR_ACCESS_DENIED;
}

const char denied_advice[] =
    "move install's folder into a folder of your own, such as Documents, and start it there";

const char read_only_advice[] = "clear Read-only in its Properties, then run install again";

bool is_read_only(const std::string &name)
{
	DWORD attributes = GetFileAttributesW(wide(name).c_str());
	return attributes != INVALID_FILE_ATTRIBUTES &&
	    (attributes & FILE_ATTRIBUTE_READONLY) && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

int try_to_write(const std::string &name)
{
	std::intptr_t handle = -1;
	int e = open_handle(name, GENERIC_WRITE, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, handle);
	if (e != 0)
		return is_missing_file(e) ? 0 : e;
	CloseHandle(handle_of(handle));
	return 0;
}

bool is_read_only_drive(int error)
{
	return error == ERROR_WRITE_PROTECT;
}

int remove_file(const std::string &name)
{
	return DeleteFileW(wide(name).c_str()) ? 0 : last_error();
}

unsigned long process_id()
{
	return GetCurrentProcessId();
}

bool is_existing_file(int error)
{
	return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS;
}

namespace {

// Whether the run whose process number a new list's name holds is still
// there: its new list, which it may be writing or keep while its user
// types, is left alone. Such a file shares delete, so that the run can
// rename it, and nothing but this keeps another run from removing it.
bool run_is_alive(const std::string &entry, const std::string &base)
{
	unsigned long pid = process_of_name_beside(entry, base);
	if (pid == 0 || pid == GetCurrentProcessId())
		return false;
	HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
	if (process == nullptr)
		return GetLastError() == ERROR_ACCESS_DENIED;
	DWORD code = 0;
	bool alive = GetExitCodeProcess(process, &code) && code == STILL_ACTIVE;
	CloseHandle(process);
	return alive;
}

} // namespace

void remove_names_beside(const std::string &name)
{
	std::size_t slash = name.find_last_of("\\/");
	std::string folder = slash == std::string::npos ? "" : name.substr(0, slash + 1);
	std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
	WIN32_FIND_DATAW found;
	HANDLE search = FindFirstFileW(wide(name + ".new-*").c_str(), &found);
	if (search == INVALID_HANDLE_VALUE)
		return;
	do {
		std::string entry = narrow(found.cFileName, wcslen(found.cFileName));
		if (is_name_beside(entry, base) &&
		    !(found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) &&
		    !run_is_alive(entry, base))
			DeleteFileW(wide(folder + entry).c_str());
	} while (FindNextFileW(search, &found));
	FindClose(search);
}
