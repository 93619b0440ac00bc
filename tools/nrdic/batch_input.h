// The lines of `nrdic lookup --batch`, read from a file descriptor in
// blocks.  Before a read that would wait for more input the answers given
// so far are flushed: a host that writes a line and waits for its answer
// gets it, while input that is already there is answered in few, large
// writes.
#ifndef NRDIC_TOOLS_BATCH_INPUT_H
#define NRDIC_TOOLS_BATCH_INPUT_H

#include <cstddef>
#include <cstdio>
#include <string_view>
#include <vector>

class BatchInput {
public:
    BatchInput(int fd, FILE *answers);

    // The next line without its '\n' (a last line without one is a line;
    // nothing after the last '\n' is none); false at the end of the input
    // or on a read error.  The line stays valid until the next call.
    bool next(std::string_view *line);

private:
    bool readMore(); // false at the end of the input

    int fd_;
    FILE *answers_;
    std::vector<char> buf_;
    size_t begin_ = 0;   // the first byte not handed out
    size_t scanned_ = 0; // bytes from begin_ known to hold no '\n'
    size_t end_ = 0;     // the end of what was read
    bool ended_ = false;
};

#endif
