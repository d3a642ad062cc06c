#ifndef BYTE_SCANS_H
#define BYTE_SCANS_H

// The tool's one place for scans that look at many bytes at once.

#include <cstddef>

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

#endif
