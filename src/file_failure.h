#ifndef FILE_FAILURE_H
#define FILE_FAILURE_H

#include <cerrno>
#include <system_error>

// Why one of the tool's files could not be used.
struct file_failure {
	const char *file;      // the file's name, as the tool opens it
	const char *doing;     // what the tool could not do: "open", "read", ...
	std::error_code error; // the system's reason
};

// A failure whose reason is the errno value a C library call just left.
inline file_failure errno_failure(const char *file, const char *doing)
{
	// A stream that failed without saying why gets the general I/O error.
	int error = errno != 0 ? errno : EIO;
	return file_failure{file, doing, std::error_code(error, std::generic_category())};
}

#endif
