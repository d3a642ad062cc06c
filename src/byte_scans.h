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
