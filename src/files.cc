/*
 * Turns text into the platform's line-end form as it goes to disk, and makes and recognises the
 * names of new files put beside a list. A judged text is reread by read_in_order, whose blocks
 * pass through a text_copy to a file, a comparison or both. The copy and the comparison keep their
 * first error and then do no more, so ask for it at the end.
 */
#include "files.h"

#include <cstdlib>
#include <cstring>
#include <random>


// On Windows a line feed gains a carriage return even if it has one, unlike in text_copy::write.
std::string as_written(const std::string &text)
{
	if (!windows_text_mode)
		return text;
	std::string out;
	out.reserve(text.size() + text.size() / 32);
	for (char c : text) {
		if (c == '\n')
			out += '\r';
		out += c;
	}
	return out;
}

std::uint64_t text_size_on_disk(std::uint64_t bytes, std::uint64_t bare_line_feeds)
{
	return bytes + (windows_text_mode ? bare_line_feeds : 0);
}

void same_bytes::compare(std::string_view bytes)
{
	char buffer[4096];
	while (same_ && error_ == 0 && !bytes.empty()) {
		const std::size_t want = std::min(bytes.size(), sizeof buffer);
		std::size_t got = 0;
		error_ = file_.read_next(buffer, want, got);
		// A read may give fewer bytes than asked, so just those are compared; none at all means
		// the file ended first.
		same_ = error_ == 0 && got > 0 && std::memcmp(buffer, bytes.data(), got) == 0;
		bytes.remove_prefix(got);
	}
}

int same_bytes::is_whole(bool &whole)
{
	char extra;
	std::size_t got = 0;
	if (same_ && error_ == 0)
		error_ = file_.read_next(&extra, 1, got);
	// One more byte means the file is longer. Look at whole only where 0 is returned: a failed
	// read leaves got at 0 too.
	whole = same_ && got == 0;
	return error_;
}

void text_copy::put(std::string_view bytes)
{
	if (to_ != nullptr)
		error_ = to_->write_next(bytes);
	if (compared_ != nullptr)
		compared_->compare(bytes);
}

void text_copy::write(const char *bytes, std::size_t n)
{
	if (error_ != 0 || n == 0)
		return;
	if (!windows_text_mode) {
		put(std::string_view(bytes, n));
		return;
	}
	static char out[2 * read_block_bytes];
	while (n > 0 && error_ == 0) {
		const std::size_t piece = std::min(n, read_block_bytes);
		char *end = out;
		for (std::size_t i = 0; i < piece; i++) {
			if (bytes[i] == '\n' && !after_cr_)
				*end++ = '\r';
			// Kept between calls, so a pair split across two blocks gains no second carriage
			// return.
			after_cr_ = bytes[i] == '\r';
			*end++ = bytes[i];
		}
		put(std::string_view(out, static_cast<std::size_t>(end - out)));
		bytes += piece;
		n -= piece;
	}
}

// Returns 0 also where the file ends early or each_block stops it; read tells how far it came. The
// block is shared, so each_block must not start another read.
int read_in_order(file &f, std::uint64_t bytes, std::uint64_t &read,
    const std::function<bool(const char *, std::size_t)> &each_block)
{
	// Touched only as far as a list fills it, and no memory to ask for.
	static char block[read_block_bytes];
	read = 0;
	if (int e = f.rewind())
		return e;
	while (read < bytes) {
		std::size_t want = read_block_bytes;
		if (bytes - read < want)
			want = static_cast<std::size_t>(bytes - read);
		std::size_t got;
		if (int e = f.read_next(block, want, got))
			return e;
		if (got == 0)
			break;
		read += got;
		if (!each_block(block, got))
			break;
	}
	return 0;
}

std::string judged_text::followed_by(const std::string &lines) const
{
	return ends_in_line_end ? lines : "\n" + lines;
}

int judged_text::copy_into(text_copy &to) const
{
	std::uint64_t read;
	int e = read_in_order(*from, size, read, [&](const char *bytes, std::size_t n) {
		to.write(bytes, n);
		return to.error() == 0;
	});
	if (e == 0)
		e = to.error();
	if (e == 0 && read != size)
		e = cut_short_error;
	return e;
}

const std::string &run_folder()
{
	static const std::string folder = current_folder();
	return folder;
}

void note_run_folder()
{
	(void)run_folder();
}

const char unnamed_folder[] = "the folder install runs in";

const char beside_mark[] = ".new-";

std::string name_beside(const std::string &name)
{
	static std::random_device chance;
	return name + beside_mark + std::to_string(process_id()) + "-" + std::to_string(chance()) +
	    std::to_string(chance());
}

unsigned long process_of_name_beside(const std::string &entry, const std::string &name)
{
	// The 1 taken off is the mark's closing null. The number ends at the next hyphen:
	// list.new-12-34 beside list gives 12.
	return std::strtoul(entry.c_str() + name.size() + sizeof beside_mark - 1, nullptr, 10);
}

bool is_name_beside(const std::string &entry, const std::string &name)
{
	std::string start = name + beside_mark;
	if (entry.size() <= start.size() || entry.compare(0, start.size(), start) != 0)
		return false;
	return entry.find_first_not_of("0123456789-", start.size()) == std::string::npos;
}
