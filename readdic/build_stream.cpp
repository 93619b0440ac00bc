// The builder's streams: the dictionary read through a buffer of its own
// (byte by byte, by runs, or a line in place in the buffer), and the index
// and the log written through buffers of their own.
#include "build_stream.h"

#include <cstring>
#ifdef __SSE2__
#include <immintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__) && __has_include(<sys/platform/x86.h>)
#include <sys/platform/x86.h>
#endif


void flushStream(WriteStream &w)
{
    if (w.file == nullptr || w.used == 0) return;
    if (!w.st->platform.fileWrite(w.st->platform.user, w.file, w.buffer, w.used)) w.failed = true;
    w.used = 0;
}

void put(WriteStream &w, const void *data, size_t n)
{
    if (w.file == nullptr) return;
    const unsigned char *p = (const unsigned char *)data;
    while (n > 0) {
        size_t room = w.capacity - w.used;
        size_t part = n < room ? n : room;
        std::memcpy(w.buffer + w.used, p, part);
        w.used += (uint32_t)part;
        p += part;
        n -= part;
        if (w.used == w.capacity) flushStream(w);
    }
}

void putText(WriteStream &w, const char *text) { put(w, text, std::strlen(text)); }

// Closes the stream's file; true when everything written reached it.
bool closeStream(WriteStream &w)
{
    if (w.file == nullptr) return false;
    flushStream(w);
    bool ok = w.st->platform.fileClose(w.st->platform.user, w.file) != 0;
    w.file = nullptr;
    return ok && !w.failed;
}


namespace {

// Reads the next buffer of the file; false at its end or on an error.
bool refillStream(DicReadStream *s)
{
    int32_t r = s->st->platform.fileRead(s->st->platform.user, s->file, s->buffer, DIC_READ_BUFFER);
    if (r <= 0) {
        s->atEnd = true;
        if (r < 0) s->failed = true;
        return false;
    }
    s->pos = 0;
    s->len = (uint32_t)r;
    s->buffer[s->len] = 0;
    if (!s->plain) {
        markDicLineEnds(s->buffer, s->len, s->lineEnds);
        s->lineEnds[s->len / 64] |= (uint64_t)1 << (s->len % 64);
        markDicLineEndWords(s->lineEnds, s->len / 64, s->lineEndWords);
    }
    return true;
}

int streamGet(DicReadStream *s)
{
    if (s->putBack >= 0) {
        int c = s->putBack;
        s->putBack = -1;
        return c;
    }
    if (s->pos == s->len) {
        if (s->atEnd) return -1;
        if (!refillStream(s)) return -1;
    }
    return s->buffer[s->pos++];
}

} // namespace

void openDicReadStream(DicReadStream *s, DicState *st, void *file)
{
    s->st = st;
    s->file = file;
    s->pos = s->len = 0;
    s->putBack = -1;
    s->atEnd = false;
    s->failed = false;
    s->plain = st->plainSearch;
    // The searches read past the bytes in the buffer; they find zeros there
    // until a read puts bytes in.
    std::memset(s->buffer, 0, sizeof s->buffer);
}

namespace {

// readDicLine over whole runs of the stream's buffer: the bytes up to the
// next line end are found with memchr and copied at once.  Gives the same
// lines and counts as reading byte by byte.
int16_t readDicLineFast(char *buffer, int16_t limit, DicReadStream *s)
{
    int16_t count = 0;
    for (;;) {
        if (s->pos == s->len) {
            if (s->atEnd) break;
            if (!refillStream(s)) break;
        }
        const unsigned char *p = s->buffer + s->pos;
        size_t n = s->len - s->pos;
        if (n > (size_t)(limit - count)) n = (size_t)(limit - count);
        const unsigned char *lf = (const unsigned char *)std::memchr(p, '\n', n);
        size_t run = lf ? (size_t)(lf - p) : n;
        const unsigned char *cr = (const unsigned char *)std::memchr(p, '\r', run);
        if (cr != nullptr) run = (size_t)(cr - p);
        std::memcpy(buffer + count, p, run);
        count = (int16_t)(count + run);
        s->pos += (uint32_t)run;
        if (run < n) {
            // A line end: LF, or CR with an LF after it if there is one.
            buffer[count] = '\0';
            int c = s->buffer[s->pos++];
            if (c == '\n') return (int16_t)(count + 1);
            int next = streamGet(s);
            if (next == '\n') return (int16_t)(count + 2);
            if (next >= 0) s->putBack = next;
            return (int16_t)(count + 1);
        }
        if (count >= limit) {
            buffer[count] = '\0';
            return count;
        }
    }
    buffer[count] = '\0';
    return 0;
}

#if defined(__x86_64__) && defined(__GNUC__)
__attribute__((target("avx2"))) inline uint32_t lineEndBits(const unsigned char *at)
{
    __m256i v = _mm256_loadu_si256((const __m256i *)at);
    return (uint32_t)_mm256_movemask_epi8(
        _mm256_or_si256(_mm256_cmpeq_epi8(v, _mm256_set1_epi8('\n')), _mm256_cmpeq_epi8(v, _mm256_set1_epi8('\r'))));
}

// 64 bytes a step where the processor has AVX2.
__attribute__((target("avx2"))) void markLineEndsAvx2(const unsigned char *p, size_t n, uint64_t *bits)
{
    for (size_t i = 0; i < n; i += 64) bits[i / 64] = lineEndBits(p + i) | (uint64_t)lineEndBits(p + i + 32) << 32;
}
#if __has_include(<sys/platform/x86.h>)
// The C library's record of the processor, made when it started: the
// compiler's own test would add a CPUID probe to every process start-up
// (slow in virtual machines), builds or not.
const bool kHaveAvx2 = CPU_FEATURE_ACTIVE(AVX2);
#else
const bool kHaveAvx2 = __builtin_cpu_supports("avx2");
#endif
#endif

} // namespace

void markDicLineEnds(const unsigned char *p, size_t n, uint64_t *bits)
{
#if defined(__x86_64__) && defined(__GNUC__)
    if (kHaveAvx2) {
        markLineEndsAvx2(p, n, bits);
    } else
#endif
    {
        for (size_t i = 0; i < n; i += 64) {
            uint64_t word = 0;
#ifdef __SSE2__
            const __m128i lf = _mm_set1_epi8('\n'), cr = _mm_set1_epi8('\r');
            for (size_t k = 0; k < 64; k += 16) {
                __m128i v = _mm_loadu_si128((const __m128i *)(p + i + k));
                word |= (uint64_t)(uint32_t)_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, lf), _mm_cmpeq_epi8(v, cr))) << k;
            }
#else
            for (size_t k = 0; k < 64; ++k) word |= (uint64_t)(p[i + k] == '\n' || p[i + k] == '\r') << k;
#endif
            bits[i / 64] = word;
        }
    }
    if (n % 64 != 0) bits[n / 64] &= ~(~(uint64_t)0 << (n % 64));
}

void markDicLineEndWords(const uint64_t *bits, size_t n, unsigned char *words)
{
    size_t bytes = n / 8 + 1;
    for (size_t j = 0; j < bytes; ++j) {
        const uint64_t *q = bits + j * 8;
        words[j] = (unsigned char)((q[0] != 0) | (q[1] != 0) << 1 | (q[2] != 0) << 2 | (q[3] != 0) << 3 |
                                   (q[4] != 0) << 4 | (q[5] != 0) << 5 | (q[6] != 0) << 6 | (q[7] != 0) << 7);
    }
    // The words after the n-th: whatever they hold, none has a bit.
    words[n / 8] &= (unsigned char)((2u << (n % 8)) - 1);
    std::memset(words + bytes, 0, DIC_LINE_END_WORDS / 8 + 1 + 8 - bytes);
}

int16_t nextDicLine(DicReadStream *s, char *spill, const char **text, size_t *length)
{
    size_t avail;
    if (const char *ahead = dicLineAhead(s, &avail)) {
        if (int16_t used = takeDicLine(s, 0, length)) {
            *text = ahead;
            return used;
        }
    }
    int16_t n = readDicLine(spill, DIC_LINE_LIMIT, s);
    *text = spill;
    *length = std::strlen(spill);
    return n;
}

int16_t readDicLine(char *buffer, int16_t limit, DicReadStream *stream)
{
    // The fast reader starts from the stream's buffer; a byte put back, or a
    // limit that leaves no room, takes the byte-by-byte way.
    if (!stream->plain && stream->putBack < 0 && limit > 0)
        return readDicLineFast(buffer, limit, stream);
    int16_t count = 0;
    for (;;) {
        int c = streamGet(stream);
        if (c < 0) {
            buffer[count] = '\0';
            return 0;
        }
        if (c == '\n') {
            buffer[count] = '\0';
            return (int16_t)(count + 1);
        }
        if (c == '\r') {
            buffer[count] = '\0';
            int next = streamGet(stream);
            if (next == '\n') return (int16_t)(count + 2);
            if (next >= 0) stream->putBack = next;
            return (int16_t)(count + 1);
        }
        buffer[count++] = (char)c;
        if (count >= limit) {
            buffer[count] = '\0';
            return count;
        }
    }
}
