#ifndef BYTE_SCANS_H
#define BYTE_SCANS_H

// The tool's one place for scans that look at many bytes at once.

#include <cstddef>

// Up to four ASCII bytes that end a run; repeat one to name fewer.
struct stop_bytes {
	char a, b, c, d;
};

// Where the run from p of printable ASCII other than stops ends: at the
// first stop, control character, DEL or byte from 0x80 on, or at end.
// Sixteen bytes at a time where the processor compares so many at once.
const unsigned char *ascii_run(const unsigned char *p, const unsigned char *end,
    stop_bytes stops);

#endif
