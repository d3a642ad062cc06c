// Holds a file open as another Windows program would, for the tests of
// install.exe under Wine:
//   file_holder FILE SHARING SECONDS
// SHARING is none, read, read-write or all (read, write and delete); or
// lock, which shares all and takes the lock a run of install takes; or
// write, which shares all and opens the file to write it, as a program
// that changes it would. It says "held" on standard output once it holds
// the file.

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <windows.h>

int main(int argc, char **argv)
{
	if (argc != 4) {
		std::fprintf(stderr, "usage: file_holder FILE none|read|read-write|all|lock|write SECONDS\n");
		return 2;
	}
	const char *sharing = argv[2];
	DWORD share = std::strcmp(sharing, "none") == 0 ? 0 :
	    std::strcmp(sharing, "read") == 0 ? FILE_SHARE_READ :
	    std::strcmp(sharing, "read-write") == 0 ? FILE_SHARE_READ | FILE_SHARE_WRITE :
	    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
	const DWORD access = std::strcmp(sharing, "write") == 0 ? GENERIC_WRITE : GENERIC_READ;
	HANDLE h = CreateFileA(argv[1], access, share, nullptr, OPEN_EXISTING,
	    FILE_ATTRIBUTE_NORMAL, nullptr);
	if (h == INVALID_HANDLE_VALUE) {
		std::fprintf(stderr, "file_holder: cannot open %s: error %lu\n", argv[1], GetLastError());
		return 1;
	}
	if (std::strcmp(sharing, "lock") == 0) {
		OVERLAPPED at = {};
		at.Offset = 0xFFFFFFFE;
		at.OffsetHigh = 0x7FFFFFFF;
		if (!LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &at)) {
			std::fprintf(stderr, "file_holder: cannot lock %s: error %lu\n", argv[1], GetLastError());
			return 1;
		}
	}
	std::printf("held\n");
	std::fflush(stdout);
	Sleep(static_cast<DWORD>(std::atof(argv[3]) * 1000));
	CloseHandle(h);
	return 0;
}
