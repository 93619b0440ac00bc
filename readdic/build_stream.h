// The builder's streams: the dictionary read through a buffer of its own,
// with its line readers, and the index and log written through buffers of
// their own.
#ifndef NRDIC_BUILD_STREAM_H
#define NRDIC_BUILD_STREAM_H

#include "dicstate.h"

#include <cstddef>
#include <cstdint>

enum : int {
    DIC_STREAM_BUFFER = 32768, // buffer of the dictionary and index streams
};

// A dictionary opened for reading through the platform, read byte by byte
// from a buffer of its own, with room to put one byte back.
struct DicReadStream {
    DicState *st;
    void *file;
    uint32_t pos, len;
    int putBack;  // the byte put back, or -1
    bool atEnd;   // the file has no more bytes
    bool failed;  // a read failed: what came before is all there is
    bool crBeforeLfOnly; // the buffer holds no CR but in CR LF pairs
    unsigned char buffer[DIC_STREAM_BUFFER];
};

// Makes a stream over an open file (owned by the caller).
void openDicReadStream(DicReadStream *s, DicState *st, void *file);

// Reads one line into buffer (limit + 1 bytes at least), NUL-terminated.
// Result: the bytes consumed, line break included; 0 at the end of the
// input, also when a last line without a line break was stored.  A line of
// limit bytes is returned without reading further.
int16_t readDicLine(char *buffer, int16_t limit, DicReadStream *stream);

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
