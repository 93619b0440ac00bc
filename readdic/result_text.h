// The result text of a look-up: entries and separator lines appended to the
// host's buffer, always NUL-terminated, never past its capacity.
#ifndef NRDIC_RESULT_TEXT_H
#define NRDIC_RESULT_TEXT_H

#include "dicstate.h"

#include <cstddef>
#include <cstdint>

// Appends n bytes.  Entries keep room for a separator line behind them; the
// separator uses the room.  Result 1, or 0 when the bytes do not fit
// (nothing is written and resultFull is set).
int16_t appendResult(DicState *st, const char *bytes, size_t n);
// Appends the separator line of a slot (1 to 5).
int16_t appendSeparator(DicState *st, int slot);

#endif
