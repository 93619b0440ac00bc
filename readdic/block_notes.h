// What the look-ups of a slot have learnt about the blocks of its dictionary,
// so that a walk can pass over a block that cannot change its answer
// without reading it.
//
// A walk goes on until a headword past the word stops it, so a Japanese
// word reads every block between the first block of its first character and
// its own entry.  Whether the matcher, given a block, writes anything or
// stops depends on two things only (for every type and both modes):
//   - some record's lead word equals a beginning of the word (a Japanese
//     word) or the word itself (an English word), under the type's
//     comparison: then it may match;
//   - otherwise every record gives the sign of the word against its order
//     key (the single-byte run of an E or F headword when it has one, else
//     the lead word): the block is passed over exactly when the word sorts
//     after every order key, that is after the greatest.
// A note keeps, per block, where its records begin; the beginning of the
// greatest order key, with whether each record of that key passes a word
// equal to it (as the order test's "0 becomes 1" does); and the hashes of
// the lead words of up to 127 bytes (longer ones never begin a word): all
// of them for look-ups with phrase matching, and without it those whose
// rest lets them match or whose order key is not compared again, with the
// beginnings of the least and the greatest of those lead words.  A lead
// word that equals a beginning of the word lies between the two, so only
// the beginnings that do are looked for among the hashes.  A block whose
// note rules out both is not read; the answer is the walk's with every
// block read.  Notes are made from a block as read, so they hold for one
// dictionary file: its image is dropped, notes with it, when the file
// changes.
#ifndef NRDIC_BLOCK_NOTES_H
#define NRDIC_BLOCK_NOTES_H

#include "dicstate.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

enum : int { DIC_NOTE_KEY = 16 }; // bytes of the greatest order key kept

// The beginning of a compared form: its first bytes, and whether they are
// all of it.
struct DicNoteKey {
    uint8_t length;     // bytes of bytes
    uint8_t whole;      // 1 when bytes is the whole form
    unsigned char bytes[DIC_NOTE_KEY];
};

struct DicBlockNote {
    uint32_t hashStart;  // the block's lead-word hashes, as they come, in hashes
    uint16_t hashCount;
    uint16_t plainHashCount; // those that count without phrase matching
    uint32_t plainHashStart;
    uint8_t known;       // 1 once the block was read and noted
    uint8_t noRecords;   // no entry record: the block never answers
    uint8_t maxPassesEqual; // 1 when every record of the greatest order key passes a word equal to it
    // 1 when every line of the block is an entry record whose lead word the
    // first-bytes rules read (orderedLeadLength, formats.h), and those lead
    // words ascend under the type's comparison: then for a word whose
    // beginnings do not match, the records whose lead words sort before it
    // form a run from the first, which the matcher may step over.
    uint8_t leadsAscend;
    uint16_t lineCount;  // its records, where they begin in lines
    uint32_t lineStart;
    DicNoteKey maxKey;   // the greatest order key, folded in the folding types
    // The least and the greatest lead word that has a hash (hashCount > 0).
    DicNoteKey leastLead, greatestLead;
};

// noteBlock's room for one block's lists, before they join the notes':
// made on first use, as many entries as a block can have records, and left
// unfilled, so that a block's lists touch only the pages they take (a look-up
// that notes one block does not pay for the room of the longest).
struct DicNoteRoom {
    std::unique_ptr<uint16_t[]> lines, hashes, plainHashes;
    std::unique_ptr<uint8_t[]> passEqual;
};

struct DicBlockNotes {
    // Per index entry, 1 + the place of its note in noted, or 0: a look-up
    // that notes one block touches a few bytes per entry, not a whole note.
    std::vector<uint16_t> noteOf;
    std::vector<DicBlockNote> noted; // in the order the blocks were noted
    std::vector<uint16_t> hashes;
    // Per noted block, where each of its records begins, as the matcher
    // cuts them: a walk goes from record to record without looking for
    // their line ends.
    std::vector<uint16_t> lines;
    // Per record in lines, 1 when a word equal to its lead word passes it
    // over without phrases (headwordGoesOn): a walk steps over a run
    // of such records, the phrases that begin with the word, unread.
    std::vector<uint8_t> passEqual;
    DicNoteRoom room;
};

// A word as the notes are asked about it: its compared form and the hashes
// of the beginnings a lead word can equal, with their lengths.
struct DicNoteWord {
    unsigned char form[DIC_WORD_AREA];
    size_t length;
    uint16_t hashes[DIC_WORD_AREA];
    uint8_t lengths[DIC_WORD_AREA];
    int hashCount;
};

void prepareNoteWord(char type, const char *word, DicNoteWord *out);

// Notes block entry of a dictionary of the given type from its text (length
// bytes, then zero bytes up to the buffer's final zero), which it only
// reads; scratch (DIC_BLOCK_BUFFER + 1 bytes) holds the folded lead words
// meanwhile.  notes is sized on first use for count entries.
void noteBlock(DicBlockNotes *notes, int count, int entry, char type, const unsigned char *text,
               uint16_t length, unsigned char *scratch);

// The note of a block, or null (null notes, or a block not yet noted).
const DicBlockNote *blockNote(const DicBlockNotes *notes, int entry);

// True when the matcher, given this block and the word, would write nothing
// and not stop the walk; phrases is the look-up's phraseMatch.
bool blockCannotAnswer(const DicBlockNotes *notes, int entry, const DicNoteWord *word, bool phrases);

#endif
