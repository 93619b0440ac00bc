// The result text of a look-up.
#include "result_text.h"

#include "messages.h"

#include <cstdio>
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
    char line[DIC_SEPARATOR_MAX + 8];
    int n = std::snprintf(line, sizeof line, kResultSeparator, slot);
    if (n <= 0 || st->resultText == nullptr || st->resultLength + (size_t)n + 1 > st->resultCapacity) return 0;
    std::memcpy(st->resultText + st->resultLength, line, (size_t)n + 1);
    st->resultLength += (size_t)n;
    return 1;
}

