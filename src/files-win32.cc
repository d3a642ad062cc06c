#include "files.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include <windows.h>
#include <aclapi.h>

#include "console.h"
#include "utf16.h"
#include "xml_text.h"

const bool windows_text_mode = true;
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

// A name alone is a file of the folder the run began in.
void tell_wait(const std::string &name)
{
	const bool path = name.find_first_of("\\/") != std::string::npos;
	show_message("install: waiting for " + (path ? name : name + " in " + run_folder()) +
	    ", which another program holds or Windows keeps from install for now");
}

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
		if (!told && waited >= quiet_wait_ms) {
			tell_wait(shown_path(name));
			told = true;
		}
		Sleep(pause);
		waited += pause;
		pause = std::min<DWORD>(pause * 2, 500);
	}
}

int open_handle(const std::string &name, DWORD access, DWORD disposition,
    DWORD attributes, std::intptr_t &handle,
    DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE)
{
	std::wstring path = wide(name);
	return unless_held(path, [&]() -> DWORD {
		HANDLE h = CreateFileW(path.c_str(), access, share, nullptr,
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
	return MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) ?
	    0 : last_error();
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

bool inside_a_zip(const std::string &folder)
{
	for (std::size_t end = folder.size(); end > 0;) {
		std::size_t start = folder.find_last_of("\\/", end - 1);
		start = start == std::string::npos ? 0 : start + 1;
		if (end - start > 4 && equal_ignoring_case(std::string_view(folder).substr(end - 4, 4), ".zip"))
			return true;
		end = start > 0 ? start - 1 : 0;
	}
	return false;
}

const char how_to_start_there[] =
    "double-click it there, or set its shortcut's Start in to that folder";

bool in_temporary_folder(const std::string &folder)
{
	wchar_t temp[MAX_PATH + 1];
	DWORD n = GetTempPathW(MAX_PATH + 1, temp);
	if (n == 0 || n > MAX_PATH)
		return false;
	std::wstring path = wide(folder) + L"\\", temporary(temp, n);
	return path.size() >= temporary.size() &&
	    CompareStringOrdinal(path.c_str(), static_cast<int>(temporary.size()), temporary.c_str(),
	        static_cast<int>(temporary.size()), TRUE) == CSTR_EQUAL;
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

namespace {

// The file that name leads to, opened at its final path with no reparse
// point followed there: one put in its place as the run opens it is
// opened itself, and refused, so that the run writes no file it did not
// look at.
int open_resolved(const std::string &name, DWORD access, std::intptr_t &handle)
{
	const std::string target = is_link(name) ? link_target(name) : name;
	if (target.empty())
		return ERROR_CANT_RESOLVE_FILENAME;
	if (int e = open_handle(target, access, OPEN_EXISTING,
	    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, handle))
		return e;
	BY_HANDLE_FILE_INFORMATION info;
	HANDLE h = handle_of(handle);
	if (identify(h, info) && !(info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
		return 0;
	CloseHandle(h);
	handle = -1;
	return ERROR_CANT_RESOLVE_FILENAME;
}

} // namespace

file::~file()
{
	close();
}

int file::open_to_append(const char *name)
{
	return open_resolved(name, GENERIC_READ | GENERIC_WRITE, handle_);
}

int file::open_to_read(const char *name)
{
	return open_resolved(name, GENERIC_READ, handle_);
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

// Windows makes no file without a name.
int file::create_unnamed(const std::string &)
{
	return ERROR_NOT_SUPPORTED;
}

int file::give_name(const std::string &)
{
	return ERROR_NOT_SUPPORTED;
}

// The new file keeps what Windows keeps of a file it replaces: whether
// it is hidden, a system file, to be archived or indexed. No other
// program may open it to read or write while the run holds it; it may
// be renamed and deleted, as the run itself does by its name.
int file::create_new(const std::string &name, const std::string &like_name)
{
	DWORD like = GetFileAttributesW(wide(like_name).c_str());
	DWORD kept = like == INVALID_FILE_ATTRIBUTES ? 0 : like & (FILE_ATTRIBUTE_HIDDEN |
	    FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED);
	return open_handle(name, GENERIC_WRITE | WRITE_DAC | WRITE_OWNER, CREATE_NEW,
	    kept ? kept : FILE_ATTRIBUTE_NORMAL, handle_, FILE_SHARE_DELETE);
}

// Who owns the file and who may do what with it, as ReplaceFileW keeps
// them: a new file gets its folder's instead.
int file::copy_rights_of(file &old, bool &kept)
{
	kept = true;
	if (!old.is_open())
		return 0;
	HANDLE like = handle_of(old.handle_);
	const SECURITY_INFORMATION what = OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION |
	    DACL_SECURITY_INFORMATION;
	PSID owner = nullptr, group = nullptr;
	PACL access = nullptr;
	PSECURITY_DESCRIPTOR descriptor = nullptr;
	DWORD e = GetSecurityInfo(like, SE_FILE_OBJECT, what, &owner, &group, &access, nullptr,
	    &descriptor);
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
	return open_resolved(name, GENERIC_READ | GENERIC_WRITE, handle_);
}

// Windows has no call that sets room aside on every file system (Wine
// implements none): the file is made bytes long with zeros past its end,
// and its size put back where a write fails, so that a full disk is
// told before a byte of it is written over. Writes then go from its start.
int file::reserve(std::uint64_t bytes)
{
	HANDLE h = handle_of(handle_);
	LARGE_INTEGER size, start = {};
	if (!GetFileSizeEx(h, &size) || !SetFilePointerEx(h, size, nullptr, FILE_BEGIN))
		return last_error();
	static const char zeros[64 * 1024] = {};
	int e = 0;
	for (std::uint64_t at = static_cast<std::uint64_t>(size.QuadPart); at < bytes && e == 0;) {
		std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(sizeof zeros, bytes - at));
		e = write_all(h, std::string_view(zeros, n));
		at += n;
	}
	if (e != 0) {
		if (!SetFilePointerEx(h, size, nullptr, FILE_BEGIN) || !SetEndOfFile(h))
			return last_error();
		return e;
	}
	if (!SetFilePointerEx(h, start, nullptr, FILE_BEGIN))
		return last_error();
	return 0;
}

int file::open_in(file &other)
{
	HANDLE copy;
	if (!DuplicateHandle(GetCurrentProcess(), handle_of(handle_), GetCurrentProcess(), &copy, 0,
	    FALSE, DUPLICATE_SAME_ACCESS))
		return last_error();
	other.close();
	other.handle_ = reinterpret_cast<std::intptr_t>(copy);
	return 0;
}

int file::sync()
{
	return FlushFileBuffers(handle_of(handle_)) ? 0 : last_error();
}

int file::replacing_changes(const std::string &, bool &changes)
{
	BY_HANDLE_FILE_INFORMATION info;
	if (!identify(handle_of(handle_), info))
		return last_error();
	changes = info.nNumberOfLinks > 1;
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
	stamp.modified = static_cast<std::uint64_t>(info.ftLastWriteTime.dwHighDateTime) << 32 |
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
		Sleep(10);
	}
}

int file::size(std::uint64_t &bytes)
{
	LARGE_INTEGER s;
	if (!GetFileSizeEx(handle_of(handle_), &s))
		return last_error();
	bytes = static_cast<std::uint64_t>(s.QuadPart);
	return 0;
}

int file::rewind()
{
	LARGE_INTEGER start = {};
	if (!SetFilePointerEx(handle_of(handle_), start, nullptr, FILE_BEGIN))
		return last_error();
	return 0;
}

// In turn, never at an offset: Wine asks its server about every read at
// an offset, and about none in turn.
int file::read_next(char *buffer, std::size_t n, std::size_t &got)
{
	DWORD r = 0;
	DWORD chunk = n > (1u << 30) ? (1u << 30) : static_cast<DWORD>(n);
	if (!ReadFile(handle_of(handle_), buffer, chunk, &r, nullptr))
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

int file::write_next(std::string_view bytes)
{
	return write_all(handle_of(handle_), bytes);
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

// Whoever made a link, the system's rights on it hold.
long foreign_link_owner(const std::string &)
{
	return -1;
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

bool is_read_only_drive(int error)
{
	return error == ERROR_WRITE_PROTECT;
}

bool is_unsupported(int error)
{
	return error == ERROR_NOT_SUPPORTED;
}

bool is_unreadable(const std::string &)
{
	return false;
}

// The replacement is written through to the disk itself.
int sync_folder_of(const std::string &)
{
	return 0;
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
