// The builder's streams: the dictionary read through a buffer of its own,
// with its line readers, and the index and log written through buffers of
// their own.
#ifndef NRDIC_BUILD_STREAM_H
#define NRDIC_BUILD_STREAM_H

#include "dicstate.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

enum : int {
    DIC_STREAM_BUFFER = 32768, // buffer of the index and log streams
    DIC_READ_BUFFER = 65536,   // buffer of the dictionary: it stays in the cache
    DIC_STREAM_SLACK = 64,     // readable bytes after the dictionary buffer's
    DIC_LINE_END_WORDS = DIC_READ_BUFFER / 64 + 1, // words of line-end bits, the last one's included
};

// A dictionary opened for reading through the platform, read byte by byte
// from a buffer of its own, with room to put one byte back.  The bytes in
// the buffer are followed by a NUL, so that a scan of a line in place ends
// inside it, and 64 readable bytes, so that the line end may be searched
// for and a key in place compared by whole blocks of bytes.
struct DicReadStream {
    DicState *st;
    void *file;
    uint32_t pos, len;
    int putBack;  // the byte put back, or -1
    bool atEnd;   // the file has no more bytes
    bool failed;  // a read failed: what came before is all there is
    bool plain;   // the state's plainSearch when the stream was made
    // Where the buffer's CRs and LFs are, a bit per byte, made at each read
    // of the fast path: the next line end is then found without searching.
    // The bit of the byte after the last one is set too, so that a search
    // for the next line end stops there; the words after it may be read.
    uint64_t lineEnds[DIC_LINE_END_WORDS + 64];
    // A bit per word of lineEnds: whether it has a bit set, clear after the
    // word of the last bit; 8 bytes after the last may be read.
    unsigned char lineEndWords[DIC_LINE_END_WORDS / 8 + 1 + 8];
    unsigned char buffer[DIC_READ_BUFFER + DIC_STREAM_SLACK];
};

// Makes a stream over an open file (owned by the caller).
void openDicReadStream(DicReadStream *s, DicState *st, void *file);

// Reads one line into buffer (limit + 1 bytes at least), NUL-terminated.
// Result: the bytes consumed, line break included; 0 at the end of the
// input, also when a last line without a line break was stored.  A line of
// limit bytes is returned without reading further.
int16_t readDicLine(char *buffer, int16_t limit, DicReadStream *stream);

// Sets the bits of the CRs and LFs among the n bytes from p on (64 more
// may be read) in bits, a word per 64 bytes; the bits past n are clear.
void markDicLineEnds(const unsigned char *p, size_t n, uint64_t *bits);

// Marks in words (a bit per word of bits, n + 1 of them) the words that
// have a bit set, and clears the bits of the words after them.
void markDicLineEndWords(const uint64_t *bits, size_t n, unsigned char *words);

// The first line end at or after the byte at (at most the stream's length)
// of the fast path's buffer: the position of the first bit set in
// lineEnds from there on, the one after the buffer's bytes at the latest.
// Without a loop where the next line end is near: the one in at's word,
// else the first in the first word that has one.
inline size_t nextDicLineEnd(const DicReadStream *s, size_t at)
{
    size_t w = at / 64;
    uint64_t here = s->lineEnds[w] & (~(uint64_t)0 << (at % 64));
    size_t after = w + 1;
    uint64_t look;
    std::memcpy(&look, s->lineEndWords + after / 8, sizeof look);
    look >>= after % 8; // 56 words ahead at least
    size_t next = after + (size_t)__builtin_ctzll(look | (uint64_t)1 << 56);
    uint64_t there = s->lineEnds[next];
    if (here == 0 && there == 0) {
        // No line end in the 56 words after this one (a long line).
        while (there == 0) there = s->lineEnds[++next];
    }
    // Each taken only where it has a bit: the top bit keeps the count defined.
    size_t inHere = w * 64 + (size_t)__builtin_ctzll(here | (uint64_t)1 << 63);
    size_t inThere = next * 64 + (size_t)__builtin_ctzll(there | (uint64_t)1 << 63);
    // Which one cannot be foreseen: chosen without a branch.
    size_t inHereMask = (size_t)0 - (size_t)(here != 0);
    return (inHere & inHereMask) | (inThere & ~inHereMask);
}

// The bytes the next line as readDicLine reads it with the builder's limit
// leaves in the stream's buffer, NUL-ended: where it begins and how many
// bytes may be read from there (after them comes a NUL).  Null when that
// line cannot be read in place: on the plain path, after a byte put back,
// or when the buffer is used up.
inline const char *dicLineAhead(const DicReadStream *s, size_t *avail)
{
    if (s->plain || s->putBack >= 0 || s->pos >= s->len) return nullptr;
    *avail = s->len - s->pos;
    return (const char *)s->buffer + s->pos;
}

// Takes the line that dicLineAhead showed when it lies whole in the
// buffer, below the builder's limit: the first `from` bytes of it are known
// to hold no CR or LF.  Result: readDicLine's, with *length the length of
// the text (followed by its CR or LF); 0 when the line is not whole there,
// and then nothing is taken.
inline int16_t takeDicLine(DicReadStream *s, size_t from, size_t *length)
{
    size_t window = s->len - s->pos;
    if (window > (size_t)DIC_LINE_LIMIT) window = DIC_LINE_LIMIT;
    if (from >= window) return 0;
    size_t limit = s->pos + window;
    size_t e = nextDicLineEnd(s, s->pos + from);
    // A CR as the buffer's last byte waits for the next byte: the slow way.
    if (e >= limit || (s->buffer[e] == '\r' && e + 1 == s->len)) return 0;
    size_t used = e - s->pos + 1;
    if (s->buffer[e] == '\r' && s->buffer[e + 1] == '\n') ++used;
    *length = e - s->pos;
    s->pos += (uint32_t)used;
    return (int16_t)used;
}

// The next line as readDicLine reads it with the builder's limit: in place
// in the stream's buffer when it lies whole there, else copied into spill
// (DIC_LINE_BUFFER bytes).  *text is followed by a byte below 0x20 (the line
// break or a NUL); *length is its length.  Result: readDicLine's.
int16_t nextDicLine(DicReadStream *stream, char *spill, const char **text, size_t *length);

// A file written through the platform with a buffer of its own.  Failed
// writes are remembered and reported when the file is closed; a stream
// without a file (the log that could not be created) swallows everything.
struct WriteStream {
    DicState *st = nullptr;
    void *file = nullptr;
    unsigned char *buffer = nullptr;
    uint32_t capacity = 0;
    uint32_t used = 0;
    bool failed = false;
};

void flushStream(WriteStream &w);
void put(WriteStream &w, const void *data, size_t n);
void putText(WriteStream &w, const char *text);
// Closes the stream's file; true when everything written reached it.
bool closeStream(WriteStream &w);

#endif
