#include "batch_input.h"

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <unistd.h>

namespace {

// As large as a pipe's buffer: one read takes all a writer has sent.
constexpr size_t kBlock = 64 * 1024;

// Whether a read of fd would return at once (input, its end or an error).
bool inputWaiting(int fd)
{
    struct pollfd p = {fd, POLLIN, 0};
    int r;
    while ((r = poll(&p, 1, 0)) < 0 && errno == EINTR) {
    }
    return r != 0;
}

} // namespace

BatchInput::BatchInput(int fd, FILE *answers) : fd_(fd), answers_(answers), buf_(kBlock) {}

bool BatchInput::next(std::string_view *line)
{
    for (;;) {
        const char *from = buf_.data() + begin_ + scanned_;
        const char *nl = (const char *)std::memchr(from, '\n', end_ - begin_ - scanned_);
        if (nl != nullptr) {
            size_t at = (size_t)(nl - buf_.data());
            *line = std::string_view(buf_.data() + begin_, at - begin_);
            begin_ = at + 1;
            scanned_ = 0;
            return true;
        }
        scanned_ = end_ - begin_;
        if (ended_ || !readMore()) {
            ended_ = true;
            if (begin_ == end_) return false;
            *line = std::string_view(buf_.data() + begin_, end_ - begin_);
            begin_ = end_;
            scanned_ = 0;
            return true;
        }
    }
}

bool BatchInput::readMore()
{
    // The part line waits at the front; a line longer than the buffer
    // makes it grow.
    if (begin_ > 0) {
        std::memmove(buf_.data(), buf_.data() + begin_, end_ - begin_);
        end_ -= begin_;
        begin_ = 0;
    }
    if (buf_.size() - end_ < kBlock / 2) buf_.resize(buf_.size() * 2);
    if (!inputWaiting(fd_)) std::fflush(answers_);
    for (;;) {
        ssize_t n = read(fd_, buf_.data() + end_, buf_.size() - end_);
        if (n > 0) {
            end_ += (size_t)n;
            return true;
        }
        if (n == 0) return false;
        if (errno == EINTR) continue;
        // Input that is switched to non-blocking: wait for it as a plain
        // read would.
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            struct pollfd p = {fd_, POLLIN, 0};
            if (poll(&p, 1, -1) >= 0 || errno == EINTR) continue;
        }
        return false;
    }
}
