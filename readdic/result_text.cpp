// The result text of a look-up.
#include "result_text.h"

#include "messages.h"

#include <charconv>
#include <cstring>

int16_t appendResult(DicState *st, const char *bytes, size_t n)
{
    if (st->resultText == nullptr || st->resultFull) return 0;
    // An entry leaves room for the separator line that may follow it.
    size_t used = st->resultLength + 1 + DIC_SEPARATOR_MAX;
    if (used > st->resultCapacity || n > st->resultCapacity - used) {
        st->resultFull = true;
        return 0;
    }
    std::memcpy(st->resultText + st->resultLength, bytes, n);
    st->resultLength += n;
    st->resultText[st->resultLength] = '\0';
    return 1;
}

int16_t appendSeparator(DicState *st, int slot)
{
    // The line's one number put in where its "%d" stands, without the
    // formatted-output machinery (a one-shot look-up would load its code
    // for this line alone).
    char line[DIC_SEPARATOR_MAX + 8];
    const char *mark = std::strstr(kResultSeparator, "%d");
    if (mark == nullptr) return 0;
    size_t head = (size_t)(mark - kResultSeparator), tail = std::strlen(mark + 2);
    char digits[12];
    std::to_chars_result number = std::to_chars(digits, digits + sizeof digits, slot);
    size_t width = (size_t)(number.ptr - digits);
    if (head + width + tail >= sizeof line) return 0;
    std::memcpy(line, kResultSeparator, head);
    std::memcpy(line + head, digits, width);
    std::memcpy(line + head + width, mark + 2, tail + 1);
    int n = (int)(head + width + tail);
    if (n <= 0 || st->resultText == nullptr || st->resultLength + (size_t)n + 1 > st->resultCapacity) return 0;
    std::memcpy(st->resultText + st->resultLength, line, (size_t)n + 1);
    st->resultLength += (size_t)n;
    return 1;
}

