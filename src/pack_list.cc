#include "pack_list.h"

#include <cstdio>

#include "working_list.h"

const char pack_list_name[] = "dlclist.xml";

namespace {

const char *const closing_lines[] = {
	"        </Paths>\n",
	"</SMandatoryPacksData>\n",
};

// Both streams are in text mode, so a block copy gives the same bytes as
// copying one character at a time, line-end translation included, while
// memory stays the same whatever the working list's size.
std::optional<file_failure> copy_working_list(std::FILE *list, std::FILE *pack_list)
{
	static char buffer[64 * 1024];
	std::size_t n;
	while ((n = std::fread(buffer, 1, sizeof buffer, list)) > 0) {
		errno = 0;
		if (std::fwrite(buffer, 1, n, pack_list) != n)
			return errno_failure(pack_list_name, "write");
	}
	if (std::ferror(list))
		return errno_failure(working_list_name, "read");
	return std::nullopt;
}

std::optional<file_failure> write_copy()
{
	std::FILE *list = std::fopen(working_list_name, "r");
	if (list == nullptr)
		return errno_failure(working_list_name, "open");
	std::FILE *pack_list = std::fopen(pack_list_name, "w");
	if (pack_list == nullptr) {
		auto failure = errno_failure(pack_list_name, "create");
		std::fclose(list);
		return failure;
	}

	auto failure = copy_working_list(list, pack_list);
	std::fclose(list);
	errno = 0;
	if (std::fclose(pack_list) != 0 && !failure)
		failure = errno_failure(pack_list_name, "write");
	return failure;
}

std::optional<file_failure> append_closing_lines()
{
	std::FILE *pack_list = std::fopen(pack_list_name, "a");
	if (pack_list == nullptr)
		return errno_failure(pack_list_name, "open");

	std::optional<file_failure> failure;
	for (const char *line : closing_lines) {
		errno = 0;
		if (std::fputs(line, pack_list) == EOF || std::fflush(pack_list) != 0) {
			failure = errno_failure(pack_list_name, "write");
			break;
		}
	}
	errno = 0;
	if (std::fclose(pack_list) != 0 && !failure)
		failure = errno_failure(pack_list_name, "write");
	return failure;
}

} // namespace

std::optional<file_failure> rebuild_pack_list()
{
	if (auto failure = write_copy())
		return failure;
	return append_closing_lines();
}
