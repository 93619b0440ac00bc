// The shared part of the importers: CP932 conversion, the record store, the
// sort and the writing of lines in the layout of the chosen type.
#include "import.h"

#include "dicstate.h"
#include "sjis.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

namespace {

const char kGeta[] = "\x81\xac";       // "〓", for a character CP932 cannot hold
const char kMark[] = "\x81\xa1";       // "■"
const char kWideColon[] = "\x81\x46";  // "：", for a colon inside an E or F headword
const size_t kHeadwordMost = 1000;     // the look-up shows no more of a headword
// A record too big for this size gets a chunk of its own in store().
const size_t kArenaChunk = 4u << 20;
// The longest line the builder reads as one: it hands on a line of
// DIC_LINE_LIMIT bytes before looking at the line end, which then reads as
// an empty line of its own.
const size_t kLineMost = DIC_LINE_LIMIT - 1;

// Bytes of the character that starts at p in text of the given encoding,
// for stepping over one that cannot be converted.
size_t sequenceLength(const unsigned char *p, size_t left, bool utf8, bool eucJp)
{
    // One byte is also the step for a stray continuation byte and for encodings other than these
    // two. With left above zero the result is at least 1, which keeps convert() moving.
    size_t n = 1;
    if (utf8) {
        if (p[0] >= 0xF0) n = 4;
        else if (p[0] >= 0xE0) n = 3;
        else if (p[0] >= 0xC0) n = 2;
        // A broken sequence ends at the first byte that does not continue it: for E3 41 the step
        // is 1, so the 'A' is still converted.
        for (size_t i = 1; i < n && i < left; ++i)
            if ((p[i] & 0xC0) != 0x80) return i;
    } else if (eucJp) {
        n = p[0] == 0x8F ? 3 : p[0] >= 0x80 ? 2 : 1;
    }
    return n < left ? n : left;
}

// Control characters become spaces, runs of spaces one space, and the ends
// lose their spaces: a body of several lines becomes one line.
void flatten(std::string &s)
{
    std::string out;
    out.reserve(s.size());
    const unsigned char *p = (const unsigned char *)s.data();
    size_t n = s.size();
    for (size_t i = 0; i < n; ++i) {
        unsigned char c = p[i];
        // A double-byte character is copied whole, so its second byte is never tested as a control
        // character or a space.
        if (sjisIsLead(c) && i + 1 < n) {
            out += (char)c;
            out += (char)p[++i];
            continue;
        }
        if (c < 0x20 || c == 0x7F) c = ' ';
        // Drops leading and repeated spaces, so at most one is left at the end for the loop below:
        // "a CR LF TAB b" comes out as "a b".
        if (c == ' ' && (out.empty() || out.back() == ' ')) continue;
        out += (char)c;
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    s.swap(out);
}

// Length of text cut to at most limit bytes without splitting a double-byte
// character.
size_t cutAtCharacter(const char *text, size_t length, size_t limit)
{
    if (length <= limit) return length;
    const unsigned char *p = (const unsigned char *)text;
    size_t i = 0;
    // The walk has to begin at the start of the text, because a byte on its own does not tell
    // whether it is the second half of a pair. With 82 A0 82 A2 and a limit of 3, the second pair
    // would end at 4, so the result is 2.
    while (i < limit) {
        size_t step = sjisIsLead(p[i]) && i + 1 < length ? 2 : 1;
        if (i + step > limit) break;
        i += step;
    }
    return i;
}

bool startsNonEntry(const std::string &headword)
{
    unsigned char c = headword.empty() ? 0 : (unsigned char)headword[0];
    return c == '-' || asciiIsDigit(c);
}

// The headword as the type can hold it; false when it cannot.
bool fitHeadword(char type, std::string &h)
{
    // Type S parts headword and body by a single space, so a space inside the headword would move
    // the border between them.
    if (type == 'S' && h.find(' ') != std::string::npos) return false;
    if (type == 'E' || type == 'F') {
        std::string out;
        for (size_t i = 0; i < h.size(); ++i) {
            unsigned char c = (unsigned char)h[i];
            if (sjisIsLead(c) && i + 1 < h.size()) {
                out += h[i];
                out += h[++i];
            } else if (c == ':') {
                // " : " ends the headword in these types, so a colon of its own must not look like
                // the separator. One byte becomes two: "a:b" grows from 3 bytes to 4.
                out += kWideColon;
            } else {
                out += h[i];
            }
        }
        h.swap(out);
    }
    // The length is tested after the widening: 1000 bytes with one colon become 1001 and are
    // refused. Such a headword is left out, not shortened.
    return !h.empty() && h.size() <= kHeadwordMost;
}

} // namespace

// The encoding name is compared without regard to case, and only to choose how far convert() steps
// over a bad character.
Cp932Converter::Cp932Converter(const char *from) : cd_(iconv_open("CP932", from))
{
    std::string f = from;
    for (char &c : f) c = (char)std::toupper((unsigned char)c);
    utf8_ = f == "UTF-8" || f == "UTF8";
    eucJp_ = f == "EUC-JP" || f == "EUCJP" || f == "EUC-JP-MS";
}

Cp932Converter::~Cp932Converter()
{
    if (cd_ != (iconv_t)-1) iconv_close(cd_);
}

// Appends to out without clearing it and returns how many characters were replaced by kGeta.
size_t Cp932Converter::convert(const std::string &in, std::string &out)
{
    size_t replaced = 0;
    char *src = (char *)in.data();
    size_t left = in.size();
    char buffer[4096];
    // The descriptor serves one text after another, so each call first puts it back into its
    // initial shift state.
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    while (left > 0) {
        char *dst = buffer;
        size_t room = sizeof buffer;
        size_t r = iconv(cd_, &src, &left, &dst, &room);
        out.append(buffer, (size_t)(dst - buffer));
        // On E2BIG only the buffer was full: iconv has moved src and left past what it converted,
        // and the next round goes on from there.
        if (r != (size_t)-1 || errno == E2BIG) continue;
        // EILSEQ or EINVAL: a character CP932 cannot hold, or a broken one.
        size_t skip = sequenceLength((const unsigned char *)src, left, utf8_, eucJp_);
        src += skip;
        left -= skip;
        out += kGeta;
        ++replaced;
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    }
    // With the input used up, a call without input writes out whatever the conversion still holds
    // back.
    char *dst = buffer;
    size_t room = sizeof buffer;
    iconv(cd_, nullptr, nullptr, &dst, &room);
    out.append(buffer, (size_t)(dst - buffer));
    return replaced;
}

size_t DicWriter::recordOverhead() { return sizeof(Record); }

// Every call counts as a record, also one that is then skipped. A null conv means the text is
// taken as CP932 already.
void DicWriter::add(const std::string &headword, const std::string &body, Cp932Converter *conv)
{
    ++counts_.records;
    std::string &h = scratchHead_, &b = scratchBody_;
    h.clear();
    b.clear();
    size_t replaced = 0;
    if (conv != nullptr) {
        replaced += conv->convert(headword, h);
        replaced += conv->convert(body, b);
    } else {
        h = headword;
        b = body;
    }
    // One replaced character in either headword or body is enough to drop the record. The total in
    // counts_.replaced grows further down, so it covers only records that are stored.
    if (replaced > 0 && options_.skipUnmappable) {
        ++counts_.skipped;
        ++counts_.unmappable;
        return;
    }
    // This must follow the conversion, since flatten() recognises pairs by their CP932 lead bytes.
    flatten(h);
    flatten(b);
    if (h.empty()) {
        ++counts_.skipped;
        ++counts_.noHeadword;
        return;
    }
    counts_.replaced += replaced;
    // A body longer than a line can hold is cut now; the record remembers it.
    bool cut = false;
    if (b.size() > kLineMost) {
        b.resize(cutAtCharacter(b.data(), b.size(), kLineMost));
        cut = true;
    }
    (hasKanaOrLeadByte(h.c_str()) ? japanese_ : english_) += 1;
    store(h, b, cut);
}

// Here the text is the complete output line and the headword serves only for sorting. raw_ holds
// for the whole writer: after one such call write() neither fits, merges nor cuts records,
// including those that came through add().
void DicWriter::addRecord(const std::string &headword, const std::string &text)
{
    raw_ = true;
    ++counts_.records;
    store(headword, text, false);
}

// Leading and trailing lines stay outside the sort and are written in the order they were added,
// each with CR LF put after it.
void DicWriter::addLeading(const std::string &text) { leading_.push_back(text); }
void DicWriter::addTrailing(const std::string &text) { trailing_.push_back(text); }

void DicWriter::store(const std::string &h, const std::string &b, bool cut)
{
    size_t need = h.size() + b.size() + 2;
    // A record is never split over two chunks; what is left of the old chunk stays unused. Chunks
    // are allocated separately, so the text pointers in earlier records stay valid while chunks_
    // grows.
    if (chunks_.empty() || chunkUsed_ + need > chunkSize_) {
        chunkSize_ = need > kArenaChunk ? need : kArenaChunk;
        chunks_.emplace_back(new char[chunkSize_]);
        chunkUsed_ = 0;
    }
    char *at = chunks_.back().get() + chunkUsed_;
    // The arena layout is headword, NUL, body, NUL, hence the 2 in need. write() finds the body at
    // text + headLength + 1.
    std::memcpy(at, h.c_str(), h.size() + 1);
    std::memcpy(at + h.size() + 1, b.c_str(), b.size() + 1);
    chunkUsed_ += need;
    Record r{};
    r.text = at;
    r.headLength = (uint32_t)h.size();
    // The cut flag shares this field with the length, so each reader has to mask kCutBit away
    // before using it as a size.
    r.bodyLength = (uint32_t)b.size() | (cut ? kCutBit : 0);
    r.sequence = (uint32_t)records_.size();
    records_.push_back(r);
}

// Without a type in the options, the majority of headwords decides. A tie gives 'E', and so does a
// writer filled only through addRecord(), which counts neither kind.
char DicWriter::type() const
{
    if (options_.type != 0) return options_.type;
    return japanese_ > english_ ? 'T' : 'E';
}

bool DicWriter::write(const std::string &path, std::string *error)
{
    const char type = this->type();
    // Headwords the layout cannot hold as they are: fitted, or left out
    // (records kept in place, so that the records are held once).
    size_t keptCount = 0;
    // keptCount never passes i, so storing a kept record cannot overwrite one that is still to be
    // read.
    for (size_t i = 0; i < records_.size(); ++i) {
        Record r = records_[i];
        std::string h(r.text, r.headLength);
        if (!raw_ && !fitHeadword(type, h)) {
            ++counts_.skipped;
            ++counts_.badHeadword;
            continue;
        }
        // Comparing lengths is enough to notice a change, because the only change fitHeadword()
        // makes lengthens the text.
        if (h.size() != r.headLength) {
            // Longer now (a wide colon): a copy of its own in the arena.
            size_t bodyLength = r.bodyLength & ~kCutBit;
            std::string text = h + '\0' + std::string(r.text + r.headLength + 1, bodyLength) + '\0';
            chunks_.emplace_back(new char[text.size()]);
            std::memcpy(chunks_.back().get(), text.data(), text.size());
            r.text = chunks_.back().get();
            r.headLength = (uint32_t)h.size();
        }
        // The keys are taken from the fitted text, once per record, so that the sort need not
        // derive them at every comparison.
        r.keys = dicOrderKeys(type, r.text);
        records_[keptCount++] = r;
    }
    records_.resize(keptCount);
    std::vector<Record> &kept = records_;
    std::sort(kept.begin(), kept.end(), [type](const Record &a, const Record &b) {
        int c = compareDicHeadwords(type, a.text, a.keys, b.text, b.keys);
        // std::sort does not keep equal elements in order; the sequence number does, so bodies of
        // one headword are joined in the order they were added.
        return c != 0 ? c < 0 : a.sequence < b.sequence;
    });

    // Until the rename at the end only the temporary file is written, so a failure leaves an older
    // file at path as it was.
    std::string temp = path + ".part";
    FILE *out = std::fopen(temp.c_str(), "wb");
    if (out == nullptr) {
        *error = "cannot write " + temp + ": " + std::strerror(errno);
        return false;
    }
    std::vector<char> outBuffer(1 << 16);
    // The buffer has to be set before the first output and must outlive the stream, which is
    // closed before outBuffer goes out of scope.
    std::setvbuf(out, outBuffer.data(), _IOFBF, outBuffer.size());
    std::string line, body;
    for (const std::string &l : leading_) {
        std::fwrite(l.data(), 1, l.size(), out);
        std::fwrite("\r\n", 1, 2, out);
    }
    std::vector<std::pair<const char *, size_t>> bodies;
    for (size_t i = 0; raw_ && i < kept.size(); ++i) {
        const Record &r = kept[i];
        std::fwrite(r.text + r.headLength + 1, 1, r.bodyLength & ~kCutBit, out);
        std::fwrite("\r\n", 1, 2, out);
        ++counts_.written;
    }
    for (size_t i = 0; !raw_ && i < kept.size();) {
        const Record &first = kept[i];
        bool cut = false;
        bodies.clear();
        size_t j = i;
        // Only neighbours with exactly the same headword bytes form a group; headwords that merely
        // compare equal in the sort keep lines of their own.
        for (; j < kept.size() && kept[j].headLength == first.headLength &&
               std::memcmp(kept[j].text, first.text, first.headLength) == 0;
             ++j) {
            const char *b = kept[j].text + kept[j].headLength + 1;
            size_t n = kept[j].bodyLength & ~kCutBit;
            cut = cut || (kept[j].bodyLength & kCutBit) != 0;
            bool seen = false;
            for (const auto &p : bodies) seen = seen || (p.second == n && std::memcmp(p.first, b, n) == 0);
            if (!seen) bodies.emplace_back(b, n);
        }
        // Dropped duplicates count as merged too: three records of one headword with the bodies x,
        // y and x give the single line body "x / y", with merged up by 2 and written by 1.
        counts_.merged += j - i - 1;
        body.clear();
        for (const auto &p : bodies) {
            if (p.second == 0) continue;
            if (!body.empty()) body += " / ";
            body.append(p.first, p.second);
        }
        const char *h = first.text;
        line.clear();
        if (type == 'E' || type == 'F') {
            line += kMark;
            // A mark followed by '-' or a digit would make a non-entry line.
            if (startsNonEntry(h)) line += ' ';
            line.append(h, first.headLength);
            line += " : ";
        } else {
            line.append(h, first.headLength);
            line += type == 'T' ? "\t" : type == 'S' ? " " : "\r\n";
        }
        // For type P the headword has a line to itself, so the body may use the full length.
        // Otherwise the headword and its separators count: "cat" in type E takes 2 + 3 + 3 = 8
        // bytes of the line.
        size_t lineStart = type == 'P' ? line.size() : 0;
        size_t room = kLineMost - (line.size() - lineStart);
        // Each body fits by itself after add(), but several joined ones, or one behind its
        // headword, can still be too long.
        size_t keep = cutAtCharacter(body.data(), body.size(), room);
        if (keep < body.size()) cut = true;
        line.append(body, 0, keep);
        line += "\r\n";
        if (cut) ++counts_.cut;
        std::fwrite(line.data(), 1, line.size(), out);
        ++counts_.written;
        i = j;
    }
    for (const std::string &l : trailing_) {
        std::fwrite(l.data(), 1, l.size(), out);
        std::fwrite("\r\n", 1, 2, out);
    }
    bool ok = std::ferror(out) == 0;
    // Closing writes out the rest of the buffer, so an error such as a full disk may show up only
    // here.
    if (std::fclose(out) != 0) ok = false;
    if (!ok || std::rename(temp.c_str(), path.c_str()) != 0) {
        *error = "cannot write " + path + ": " + std::strerror(errno);
        // The message is built before this call, which could change errno.
        std::remove(temp.c_str());
        return false;
    }
    return true;
}

GzInput::GzInput(const std::string &path) : f_(gzopen(path.c_str(), "rb")), buffer_(1 << 16)
{
    // zlib accepts a new buffer size only before the first read.
    if (f_ != nullptr) gzbuffer(f_, 1 << 17);
}

GzInput::~GzInput()
{
    if (f_ != nullptr) gzclose(f_);
}

// Replaces the buffer, so it is called only when all of it has been used. The end is remembered in
// eof_, also after a read error; failed_ tells the two apart.
bool GzInput::fill()
{
    if (eof_) return false;
    int n = gzread(f_, buffer_.data(), (unsigned)buffer_.size());
    if (n < 0) failed_ = true;
    if (n <= 0) {
        eof_ = true;
        return false;
    }
    pos_ = 0;
    len_ = (size_t)n;
    return true;
}

bool GzInput::readLine(std::string &line)
{
    line.clear();
    bool any = false;
    for (;;) {
        // A last line without a line end is still returned; the call after it gives false.
        if (pos_ == len_ && !fill()) return any;
        any = true;
        const char *p = buffer_.data() + pos_;
        const char *lf = (const char *)std::memchr(p, '\n', len_ - pos_);
        size_t n = lf ? (size_t)(lf - p) : len_ - pos_;
        line.append(p, n);
        pos_ += n;
        if (lf != nullptr) {
            ++pos_;
            // Tested on the assembled line, so a CR at the end of one buffer and its LF at the
            // start of the next are still taken as one line end.
            if (!line.empty() && line.back() == '\r') line.pop_back();
            return true;
        }
    }
}

// Moves zlib's position but leaves readLine()'s buffer alone, so the two should not be mixed on
// one object. In compressed files a backward seek makes zlib decompress again from the start, so
// ascending offsets are much cheaper. When the data ends early the result is false, but out keeps
// what was read, which wholeFile() relies on.
bool GzInput::readAt(uint64_t offset, uint64_t length, std::string &out)
{
    out.clear();
    if (gzseek(f_, (z_off_t)offset, SEEK_SET) < 0) return false;
    // In pieces, so that a length from a broken index costs no more memory
    // than the text that is really there.
    while (out.size() < length) {
        size_t part = (size_t)std::min<uint64_t>(length - out.size(), 1u << 16);
        size_t at = out.size();
        out.resize(at + part);
        int n = gzread(f_, &out[at], (unsigned)part);
        out.resize(at + (n > 0 ? (size_t)n : 0));
        if (n <= 0) break;
    }
    return out.size() == length;
}

std::string trimSpaces(const std::string &s)
{
    size_t a = s.find_first_not_of(" \t\r\n");
    if (a == std::string::npos) return "";
    size_t b = s.find_last_not_of(" \t\r\n");
    return s.substr(a, b - a + 1);
}

bool isValidUtf8(const char *text, size_t n, bool *multiByte)
{
    const unsigned char *p = (const unsigned char *)text;
    *multiByte = false;
    size_t i = 0;
    while (i < n) {
        unsigned char c = p[i];
        size_t len = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
        // 0xC0 and 0xC1 could only begin overlong forms of ASCII characters, so two-byte sequences
        // start at 0xC2.
        if (len == 0 || (len == 2 && c < 0xC2)) return false;
        if (i + len > n) return true; // cut off at the end of the sample
        for (size_t k = 1; k < len; ++k)
            if ((p[i + k] & 0xC0) != 0x80) return false;
        if (len > 1) *multiByte = true;
        i += len;
    }
    return true;
}

std::string withoutExtension(const std::string &source, std::initializer_list<const char *> extensions)
{
    for (const char *ext : extensions) {
        size_t n = std::strlen(ext);
        // A name that consists of nothing but the extension is left whole, so the result is not
        // empty for it.
        if (source.size() > n && source.compare(source.size() - n, n, ext) == 0)
            return source.substr(0, source.size() - n);
    }
    return source;
}

// The order of the suffixes is the order of preference. A file counts as existing only if it can
// be opened for reading; an empty result means none could.
std::string firstExisting(const std::string &base, std::initializer_list<const char *> suffixes)
{
    for (const char *s : suffixes) {
        std::string p = base + s;
        if (FILE *f = std::fopen(p.c_str(), "rb")) {
            std::fclose(f);
            return p;
        }
    }
    return "";
}
