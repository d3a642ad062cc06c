/*
 * Finds the end of a run of printable ASCII: compares sixteen bytes at a time where SSE2 is there,
 * then goes on byte by byte with ends_run, so both ways have to agree on which bytes stop the run.
 */
#include "byte_scans.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

bool ends_run(unsigned char b, stop_bytes stops)
{
	return b < 0x20 || b >= 0x7F || b == static_cast<unsigned char>(stops.a) ||
	    b == static_cast<unsigned char>(stops.b) || b == static_cast<unsigned char>(stops.c) ||
	    b == static_cast<unsigned char>(stops.d);
}

} // namespace

const unsigned char *ascii_run(const unsigned char *p, const unsigned char *end,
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
		// The lowest set bit is the first stop.
		if (int mask = _mm_movemask_epi8(special))
			return p + __builtin_ctz(static_cast<unsigned>(mask));
		p += 16;
	}
#endif
	// Takes the last fifteen bytes or fewer, or the whole range without SSE2.
	while (p < end && !ends_run(*p, stops))
		p++;
	return p;
}
