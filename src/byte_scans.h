#ifndef BYTE_SCANS_H
#define BYTE_SCANS_H

// The tool's one place for scans that look at many bytes at once.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

// Up to four ASCII bytes that end a run; repeat one to name fewer.
struct stop_bytes {
	char a, b, c, d;
};

// Where the run from p of printable ASCII other than stops ends: at the
// first stop, control character, DEL or byte from 0x80 on, or at end.
// Sixteen bytes at a time where the processor compares so many at once.
// Inline, and best with stops known when compiling: the reader calls it
// for every short run of every line.
inline const unsigned char *ascii_run(const unsigned char *p, const unsigned char *end,
    stop_bytes stops)
{
#ifdef __SSE2__
	const __m128i below = _mm_set1_epi8(0x20), above = _mm_set1_epi8(0x7E);
	const __m128i a = _mm_set1_epi8(stops.a), b = _mm_set1_epi8(stops.b);
	const __m128i c = _mm_set1_epi8(stops.c), d = _mm_set1_epi8(stops.d);
	while (end - p >= 16) {
		__m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
		// Bytes from 0x80 on compare as negative, so below a space.
		__m128i special = _mm_or_si128(
		    _mm_or_si128(_mm_cmplt_epi8(v, below), _mm_cmpgt_epi8(v, above)),
		    _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, a), _mm_cmpeq_epi8(v, b)),
		        _mm_or_si128(_mm_cmpeq_epi8(v, c), _mm_cmpeq_epi8(v, d))));
		if (int mask = _mm_movemask_epi8(special))
			return p + __builtin_ctz(static_cast<unsigned>(mask));
		p += 16;
	}
#endif
	while (p < end && *p >= 0x20 && *p < 0x7F && *p != static_cast<unsigned char>(stops.a) &&
	    *p != static_cast<unsigned char>(stops.b) && *p != static_cast<unsigned char>(stops.c) &&
	    *p != static_cast<unsigned char>(stops.d))
		p++;
	return p;
}

#ifdef __SSE2__
// Bit i for each of the 32 bytes from p that is c.
inline std::uint32_t bits_equal_to(const unsigned char *p, unsigned char c)
{
	const __m128i wanted = _mm_set1_epi8(static_cast<char>(c));
	const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
	const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 16));
	return static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(low, wanted))) |
	    static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(high, wanted))) << 16;
}
#endif

#ifdef __SSE2__
// Of the bytes from p, 16 for each of blocks (four at most), which are a
// LF, and which are a "<" or a byte that a line's text cannot hold as it
// is (a control character, DEL, a byte from 0x80 on, "&" or "]"): bit i
// for byte i.
struct line_bytes {
	std::uint64_t lf = 0, special = 0;
};

inline line_bytes bytes_of(const unsigned char *p, int blocks)
{
	const __m128i lf = _mm_set1_epi8('\n'), lt = _mm_set1_epi8('<'), below = _mm_set1_epi8(0x20),
	    del = _mm_set1_epi8(0x7F), amp = _mm_set1_epi8('&'), bracket = _mm_set1_epi8(']');
	line_bytes b;
	for (int i = 0; i < blocks; i++) {
		__m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 16 * i));
		__m128i special = _mm_or_si128(
		    _mm_or_si128(_mm_cmplt_epi8(v, below), _mm_cmpeq_epi8(v, del)),
		    _mm_or_si128(_mm_cmpeq_epi8(v, lt),
		        _mm_or_si128(_mm_cmpeq_epi8(v, amp), _mm_cmpeq_epi8(v, bracket))));
		const int at = 16 * i;
		b.lf |= static_cast<std::uint64_t>(static_cast<unsigned>(
		    _mm_movemask_epi8(_mm_cmpeq_epi8(v, lf)))) << at;
		b.special |= static_cast<std::uint64_t>(static_cast<unsigned>(
		    _mm_movemask_epi8(special))) << at;
	}
	return b;
}
#endif

// From the line end at p (a LF, or a CR LF; p itself where there is
// none) on, the whole lines that are each prefix, then text that a line
// may hold, then suffix, then a LF or a CR LF, with under 64 bytes after
// prefix: where they end (the line end after the last, or p), and of the
// line ends before each, how many there are and how many are a LF alone.
// The text is printable ASCII other than "<", "&" and "]", but for what
// special_end takes: for any other byte at p, special_end (p, the text's
// end) tells where what starts there ends, or gives p where the text may
// not hold it.
// prefix is compared as it stands; the 32 bytes after it are classed at
// once, and the 32 after those where the line goes on, so that where the
// line ends and what it holds are bits of two words read from bit 0:
// classing the start of the next line twice costs less than carrying
// wider words from line to line.
// Always inline, even where the compiler would not: with prefix, suffix
// and special_end known when compiling, each line takes no call but for
// what it holds beyond plain ASCII.
template <class Special_end>
[[gnu::always_inline]] inline const unsigned char *lines_shaped(const unsigned char *p,
    const unsigned char *end, std::string_view prefix, std::string_view suffix,
    Special_end special_end, std::uint64_t &lines, std::uint64_t &bare_line_feeds)
{
	lines = bare_line_feeds = 0;
#ifdef __SSE2__
	if (end - p < 2 || !(*p == '\n' || (*p == '\r' && p[1] == '\n')))
		return p;
	bool after_cr = *p == '\r';
	for (const unsigned char *start = p + (after_cr ? 2 : 1);
	     static_cast<std::size_t>(end - start) >= prefix.size() + 64;) {
		if (std::memcmp(start, prefix.data(), prefix.size()) != 0)
			return p;
		const unsigned char *text = start + prefix.size();
		line_bytes b = bytes_of(text, 2);
		if (b.lf == 0) {
			const line_bytes more = bytes_of(text + 32, 2);
			b.lf = more.lf << 32;
			b.special |= more.special << 32;
			if (b.lf == 0)
				return p;
		}
		const unsigned n = static_cast<unsigned>(__builtin_ctzll(b.lf));
		const bool cr = n > 0 && text[n - 1] == '\r';
		const unsigned length = n - cr;
		if (length < suffix.size() ||
		    std::memcmp(text + length - suffix.size(), suffix.data(), suffix.size()) != 0)
			return p;
		const unsigned text_length = length - static_cast<unsigned>(suffix.size());
		for (std::uint64_t special = b.special & ((std::uint64_t{1} << text_length) - 1);
		     special != 0;) {
			const unsigned char *at = text + __builtin_ctzll(special);
			const unsigned char *after = special_end(at, text + text_length);
			if (after == at)
				return p;
			special &= ~std::uint64_t{0} << (after - text);
		}
		lines++;
		bare_line_feeds += !after_cr;
		after_cr = cr;
		p = text + length;
		start = text + n + 1;
	}
	return p;
#else
	(void)end, (void)prefix, (void)suffix, (void)special_end;
	return p;
#endif
}

// Where needle (not empty) first stands whole from p on, before end; end
// where it stands nowhere. Sixteen places at a time where the processor
// compares so many at once: only those where its first and last bytes
// stand are compared whole.
inline const unsigned char *find_bytes(const unsigned char *p, const unsigned char *end,
    std::string_view needle)
{
	const std::size_t n = needle.size();
#ifdef __SSE2__
	const __m128i first = _mm_set1_epi8(needle.front()), last = _mm_set1_epi8(needle.back());
	for (; end - p >= static_cast<std::ptrdiff_t>(n + 15); p += 16) {
		const __m128i at_first = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
		const __m128i at_last = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + n - 1));
		unsigned both = static_cast<unsigned>(_mm_movemask_epi8(
		    _mm_and_si128(_mm_cmpeq_epi8(at_first, first), _mm_cmpeq_epi8(at_last, last))));
		for (; both != 0; both &= both - 1) {
			const unsigned char *at = p + __builtin_ctz(both);
			if (std::memcmp(at, needle.data(), n) == 0)
				return at;
		}
	}
#endif
	for (; end - p >= static_cast<std::ptrdiff_t>(n); p++)
		if (std::memcmp(p, needle.data(), n) == 0)
			return p;
	return end;
}

// The lines of a list, fed in blocks, that are one line, whole (but for
// a CR before its LF). Looked for where a line end stands before them,
// many bytes at a time; only the line that a block ends in is carried
// over to the next, as long as it may still be that line.
class line_search {
public:
	explicit line_search(const std::string &line)
	    : line_(line), after_line_end_("\n" + line), longest_(line.size() + 2)
	{
	}

	// Gives take, in order, where each line that is the line starts, as
	// it is told, until take says to stop; false once it did.
	template <class Take>
	bool feed(const char *bytes, std::size_t n, Take take);
	// Whether the line that the blocks fed so far end in may still be the
	// line, and where it starts.
	bool carrying() const { return carrying_; }
	std::uint64_t carried_at() const { return carried_at_; }
	// Once the whole list is fed: whether its last line, with no line
	// end, is the line.
	bool ends_in_line() const { return carrying_ && is_line(carried_); }

private:
	bool is_line(std::string_view text) const
	{
		if (!text.empty() && text.back() == '\r')
			text.remove_suffix(1);
		return text == line_;
	}

	const std::string line_, after_line_end_;
	const std::size_t longest_; // with a CR LF's CR
	std::string carried_;
	bool carrying_ = true; // the list's first line has no line end before it
	std::uint64_t at_ = 0, carried_at_ = 0;
};

template <class Take>
bool line_search::feed(const char *bytes, std::size_t n, Take take)
{
	const auto *start = reinterpret_cast<const unsigned char *>(bytes), *end = start + n;
	const auto *lf = static_cast<const unsigned char *>(std::memchr(start, '\n', n));
	const std::uint64_t at = at_;
	at_ += n;
	if (carrying_) {
		const unsigned char *stop = lf != nullptr ? lf : end;
		carried_.append(bytes, std::min<std::size_t>(stop - start, longest_ - carried_.size()));
		if (lf == nullptr)
			return true;
		carrying_ = false;
		if (is_line(carried_) && !take(carried_at_))
			return false;
	}
	if (lf == nullptr)
		return true;
	for (const unsigned char *p = lf;; p++) {
		p = find_bytes(p, end, after_line_end_);
		if (p == end)
			break;
		// Whether its line ends there is told here, or by what is carried.
		const unsigned char *after = p + after_line_end_.size();
		if (after < end && (*after == '\n' || (*after == '\r' && end - after >= 2 &&
		    after[1] == '\n')) && !take(at + static_cast<std::uint64_t>(p + 1 - start)))
			return false;
	}
	const unsigned char *last = end;
	while (last[-1] != '\n' && static_cast<std::size_t>(end - last) < longest_)
		last--;
	if (last[-1] == '\n') {
		carrying_ = true;
		carried_.assign(reinterpret_cast<const char *>(last), end - last);
		carried_at_ = at + static_cast<std::uint64_t>(last - start);
	}
	return true;
}

// Copies from p to before end into out, a CR put before every LF that
// has none (after_cr for a CR just before p), and returns the end of what
// it wrote: at most twice what it was given. Reads and writes up to 31
// bytes past the ends of what it is given, which the caller has room for.
// 32 bytes at a time: the 32 are copied, then again from each such LF on,
// one further along, and its CR put before it.
inline constexpr std::size_t with_crs_past = 32;

inline char *with_crs(const char *p, const char *end, bool after_cr, char *out)
{
#ifdef __SSE2__
	std::uint32_t cr_before = after_cr;
	while (p < end) {
		const std::size_t n = std::min<std::size_t>(32, static_cast<std::size_t>(end - p));
		const auto *u = reinterpret_cast<const unsigned char *>(p);
		const std::uint32_t crs = bits_equal_to(u, '\r');
		std::uint32_t bare = bits_equal_to(u, '\n') & ~(crs << 1 | cr_before);
		if (n < 32)
			bare &= (std::uint32_t{1} << n) - 1;
		std::memcpy(out, p, 32);
		for (; bare != 0; bare &= bare - 1) {
			const unsigned at = static_cast<unsigned>(__builtin_ctz(bare));
			std::memcpy(out + at + 1, p + at, 32);
			out[at] = '\r';
			out++;
		}
		cr_before = crs >> (n - 1) & 1;
		p += n;
		out += n;
	}
#else
	for (; p < end; p++) {
		if (*p == '\n' && !after_cr)
			*out++ = '\r';
		after_cr = *p == '\r';
		*out++ = *p;
	}
#endif
	return out;
}

#endif
