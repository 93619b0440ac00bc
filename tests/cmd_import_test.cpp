// nrdic import as a user runs it: small hand-written sources of every
// format checked entry by entry; the order of every type against the
// builder (no log line) and against the look-up (every headword found);
// characters CP932 cannot hold, over-long bodies, empty and repeated
// headwords; and, when Debian's packages are installed, a round trip over a
// real dictionary.
#include "test_support.h"
#include "tool_support.h"
#include "platform.h"

#include <gtest/gtest.h>

#include <zlib.h>

namespace {

const std::vector<std::string> kEnv = {"LANG=C"};

std::string u(const std::string &sjisText)
{
    std::string out;
    convertCp932ToUtf8(sjisText, out, false);
    return out;
}

// The dictionary's lines as UTF-8, line ends taken off (they must be CR LF).
std::vector<std::string> dicLines(const std::string &path)
{
    std::string text = readFile(path);
    std::vector<std::string> lines;
    size_t i = 0;
    while (i < text.size()) {
        size_t end = text.find("\r\n", i);
        if (end == std::string::npos) {
            lines.push_back("(no line end) " + u(text.substr(i)));
            break;
        }
        lines.push_back(u(text.substr(i, end - i)));
        i = end + 2;
    }
    return lines;
}

void writeGzip(const std::string &path, const std::string &bytes)
{
    gzFile f = gzopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(gzwrite(f, bytes.data(), (unsigned)bytes.size()), (int)bytes.size());
    ASSERT_EQ(gzclose(f), Z_OK);
}

struct Import : ::testing::Test {
    ScratchDir dir;
    NrdicRun run(std::vector<std::string> args) { return runNrdic(dir, std::move(args), kEnv); }
    // The import went through with its index and no logged problem.
    void expectClean(const NrdicRun &r, int status = 0)
    {
        EXPECT_EQ(r.status, status) << r.err;
        EXPECT_EQ(r.err.find("problem"), std::string::npos) << r.err;
        EXPECT_FALSE(fileExists(dir.file("NMKDIC.LOG"))) << u(readFile(dir.file("NMKDIC.LOG")));
    }
    void expectAllFound(const std::string &dic, char type)
    {
        FoundCheck c = checkHeadwordsFound(dir.file(dic), type, 1);
        EXPECT_TRUE(c.missing.empty()) << "type " << type << ": " << c.missing.size() << " not found, first "
                                       << (c.missing.empty() ? "" : u(c.missing[0]));
        EXPECT_EQ(c.filled, 0u);
    }
};

const char kEdict[] =
    "\xe3\x80\x80\xef\xbc\x9f\xef\xbc\x9f\xef\xbc\x9f /EDICT, EDICT_SUB(P), EDICT2 Japanese-English Electronic "
    "Dictionary Files/Copyright/\n"
    "日本;日ノ本 [にほん;にっぽん;ひのもと(日ノ本)] /(n) Japan/(P)/EntL1582710X/\n"
    "食べる [たべる] /(v1,vt) (1) to eat/(2) to live on (e.g. a salary)/(P)/\n"
    "りんご /(n) (uk) apple/\n";

TEST_F(Import, EdictEveryWrittenFormAndReadingIsAHeadword)
{
    std::string euc;
    ASSERT_TRUE(convertEncoding("EUC-JP", "UTF-8", kEdict, euc, false));
    const std::vector<std::string> expected = {
        "たべる\t食べる [たべる] (v1,vt) (1) to eat; (2) to live on (e.g. a salary)",
        "にっぽん\t日本;日ノ本 [にっぽん] (n) Japan",
        "にほん\t日本;日ノ本 [にほん] (n) Japan",
        "ひのもと\t日ノ本 [ひのもと] (n) Japan",
        "りんご\t(n) (uk) apple",
        "食べる\t[たべる] (v1,vt) (1) to eat; (2) to live on (e.g. a salary)",
        "日ノ本\t[にほん;にっぽん;ひのもと] (n) Japan",
        "日本\t[にほん;にっぽん] (n) Japan",
    };
    // The same entries from UTF-8 and from EUC-JP, told apart by the text.
    for (const std::string &source : {std::string(kEdict), euc}) {
        writeFile(dir.file("edict"), source);
        NrdicRun r = run({"import", "edict", "edict", "-o", "je.dic"});
        expectClean(r);
        EXPECT_EQ(dicLines(dir.file("je.dic")), expected);
        EXPECT_NE(r.err.find("3 entries read, 8 records made, 8 written"), std::string::npos) << r.err;
        expectAllFound("je.dic", 'T');
    }
}

TEST_F(Import, EdictInvertedGlossesAreHeadwords)
{
    writeFile(dir.file("edict"), kEdict);
    NrdicRun r = run({"import", "edict", "--invert", "edict", "-o", "ej.dic"});
    expectClean(r);
    // Without "to " and without the notes in parentheses; E order.
    EXPECT_EQ(dicLines(dir.file("ej.dic")),
              (std::vector<std::string>{"■apple : りんご (n) (uk) apple",
                                        "■eat : 食べる [たべる] (v1,vt) (1) to eat",
                                        "■Japan : 日本;日ノ本 [にほん;にっぽん;ひのもと] (n) Japan",
                                        "■live on : 食べる [たべる] (2) to live on (e.g. a salary)"}));
    expectAllFound("ej.dic", 'E');
}

// A dictd number: base64 digits, most significant first.
std::string dictdNumber(uint64_t v)
{
    const char *digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string s;
    do {
        s.insert(s.begin(), digits[v % 64]);
        v /= 64;
    } while (v > 0);
    return s;
}

TEST_F(Import, DictdWithBase64OffsetsAndACompressedDict)
{
    EXPECT_EQ(dictdNumber(100), "Bk");
    std::string info = "00-database-info\nA test database" + std::string(80, '.') + "\n";
    std::string hello = "hello /h\xc9\x99\xcb\x88l\xc9\x99\xca\x8a/ <intj>\n1. こんにちは\ngreeting\n";
    std::string cell = "120-cell <n>\n正百二十胞体\n";
    std::string dict = info + hello + cell;
    std::string index = "00databaseinfo\tA\t" + dictdNumber(info.size()) + "\n" +
                        "120cell\t" + dictdNumber(info.size() + hello.size()) + "\t" + dictdNumber(cell.size()) +
                        "\n" + "hello\t" + dictdNumber(info.size()) + "\t" + dictdNumber(hello.size()) + "\n";
    writeGzip(dir.file("fd.dict.dz"), dict);
    writeFile(dir.file("fd.index"), index);
    NrdicRun r = run({"import", "dictd", "fd.index", "-o", "fd.dic"});
    expectClean(r);
    // The headword keeps the spelling of the entry's first line; of that
    // line only the notes in angle brackets stay (the pronunciation goes).
    EXPECT_EQ(dicLines(dir.file("fd.dic")), (std::vector<std::string>{"■ 120-cell : <n>; 正百二十胞体",
                                                                      "■hello : <intj>; 1. こんにちは; greeting"}));
    expectAllFound("fd.dic", 'E');

    // A broken index: a length far past the text, a line that is no index
    // line.  Told, not a crash or an allocation of the length.
    writeFile(dir.file("bad.index"), "hello\tA\tzzzzzzzzzz\n");
    writeFile(dir.file("bad.dict"), "hello\n");
    r = run({"import", "dictd", "bad.index", "-o", "bad.dic"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("lies past the end"), std::string::npos) << r.err;
    writeFile(dir.file("bad.index"), "hello A B\n");
    r = run({"import", "dictd", "bad", "-o", "bad.dic"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("bad.index:1: not a dictd index line"), std::string::npos) << r.err;
}

// A .ifo, a synonym-free .idx and a .dict.dz: one database with
// sametypesequence, one whose fields carry their type letters.
TEST_F(Import, StardictWithACompressedDict)
{
    auto idxEntry = [](const std::string &word, uint32_t offset, uint32_t size) {
        std::string e = word + '\0';
        for (uint32_t v : {offset, size})
            for (int shift = 24; shift >= 0; shift -= 8) e += (char)(v >> shift & 0xFF);
        return e;
    };
    std::string apple = "りんご\nfruit";
    std::string go = "行く";
    writeFile(dir.file("sd.ifo"), "StarDict's dict ifo file\nversion=2.4.2\nwordcount=2\nbookname=t\n"
                                  "sametypesequence=m\n");
    writeFile(dir.file("sd.idx"), idxEntry("apple", 0, (uint32_t)apple.size()) +
                                      idxEntry("go", (uint32_t)apple.size(), (uint32_t)go.size()));
    writeGzip(dir.file("sd.dict.dz"), apple + go);
    NrdicRun r = run({"import", "stardict", "sd.ifo", "-o", "sd.dic"});
    expectClean(r);
    EXPECT_EQ(dicLines(dir.file("sd.dic")), (std::vector<std::string>{"■apple : りんご; fruit", "■go : 行く"}));

    // Fields with their types: Pango markup (tags dropped), phonetics, and
    // a binary field with its size, which is passed over.
    std::string data = std::string("t") + "ˈwɜːd" + '\0' + "W" + std::string("\0\0\0\x03", 4) + "xyz" + "g" +
                       "<b>語</b>&amp;言葉<br>word" + '\0';
    writeFile(dir.file("f.ifo"), "StarDict's dict ifo file\nversion=2.4.2\nwordcount=1\nbookname=f\n");
    writeGzip(dir.file("f.idx.gz"), idxEntry("word", 0, (uint32_t)data.size()));
    writeFile(dir.file("f.dict"), data);
    r = run({"import", "stardict", "f", "-o", "f.dic"});
    expectClean(r, 3); // the phonetic signs are not in CP932
    EXPECT_EQ(dicLines(dir.file("f.dic")), (std::vector<std::string>{"■word : /〓w〓〓d/; 語&言葉; word"}));
    EXPECT_EQ(run({"import", "stardict", "missing.ifo", "-o", "m.dic"}).status, 1);
}

// A .syn file: each synonym is a headword with the entry of the word it
// names (the data read once however many synonyms share it); a synonym
// that names no word, or a file cut inside a record, is an error.
TEST_F(Import, StardictSynonymsAreHeadwordsOfTheirWordsEntry)
{
    auto be32 = [](uint32_t v) {
        std::string e;
        for (int shift = 24; shift >= 0; shift -= 8) e += (char)(v >> shift & 0xFF);
        return e;
    };
    std::string go = "行く", eat = "食べる";
    writeFile(dir.file("s.ifo"), "StarDict's dict ifo file\nversion=3.0.0\nwordcount=2\nsynwordcount=3\n"
                                 "bookname=s\nsametypesequence=m\n");
    writeFile(dir.file("s.idx"), "eat" + std::string(1, '\0') + be32(0) + be32((uint32_t)eat.size()) + "go" +
                                     std::string(1, '\0') + be32((uint32_t)eat.size()) + be32((uint32_t)go.size()));
    writeGzip(dir.file("s.dict.dz"), eat + go);
    std::string syn = "went" + std::string(1, '\0') + be32(1) + "ate" + std::string(1, '\0') + be32(0) + "gone" +
                      std::string(1, '\0') + be32(1);
    writeFile(dir.file("s.syn"), syn);
    NrdicRun r = run({"import", "stardict", "s.syn", "-o", "s.dic"});
    expectClean(r);
    EXPECT_EQ(dicLines(dir.file("s.dic")), (std::vector<std::string>{"■ate : 食べる", "■eat : 食べる", "■go : 行く",
                                                                      "■gone : 行く", "■went : 行く"}));

    struct Bad {
        std::string syn, error;
    } bad[] = {
        {"went" + std::string(1, '\0') + be32(2), "s.syn: the synonym 'went' names word 2 of 2"},
        {"went" + std::string(1, '\0') + be32(1) + "ate" + std::string(1, '\0') + "\0\0", "s.syn: cut off after 1 synonyms"},
        {"went", "s.syn: cut off after 0 synonyms"},
    };
    for (const Bad &b : bad) {
        writeFile(dir.file("s.syn"), b.syn);
        r = run({"import", "stardict", "s", "-o", "bad.dic"});
        EXPECT_EQ(r.status, 1) << b.error;
        EXPECT_NE(r.err.find(b.error), std::string::npos) << r.err;
    }
}

TEST_F(Import, TsvWithByteOrderMarkAndCrLf)
{
    writeFile(dir.file("list.tsv"), "\xef\xbb\xbf" "banana\tバナナ\r\napple\tりんご\r\n\r\n日本\tJapan\r\n");
    NrdicRun r = run({"import", "tsv", "list.tsv", "-o", "l.dic"});
    expectClean(r);
    EXPECT_EQ(dicLines(dir.file("l.dic")),
              (std::vector<std::string>{"■apple : りんご", "■banana : バナナ", "■日本 : Japan"}));
    // Another encoding through iconv.
    std::string sj = sjis("日本\tJapan\nりんご\tapple\n");
    writeFile(dir.file("sj.tsv"), sj);
    r = run({"import", "tsv", "--encoding", "SHIFT_JIS", "sj.tsv", "-o", "sj.dic"});
    expectClean(r);
    EXPECT_EQ(dicLines(dir.file("sj.dic")), (std::vector<std::string>{"りんご\tapple", "日本\tJapan"}));
}

// Headwords that test the order: case variants, digits, joining marks,
// notes after the lead word, phrases, Japanese headwords among English.
const char kTricky[] = "take\t1\ntake off\t2\nTake\t3\ntake (a bus)\t4\ntake {v}\t5\ntaken\t6\ntake-off\t7\n"
                       "apple\t8\nApple\t9\nAPPLE\t10\nice-cream\t11\nice\t12\niceberg\t13\nice cream\t14\n"
                       "o'clock\t15\no\t16\nNew York\t17\nnew\t18\n3D\t19\n-ism\t20\na1\t21\nab\t22\naa\t23\n"
                       "日本\t24\n日本語\t25\n日本人\t26\nTシャツ\t27\nt\t28\nにほん\t29\n'til\t31\n"
                       "e-mail\t32\nemail\t33\nU.S.\t34\nus\t35\nre:\t36\nab.c\t37\nabc\t38\n";

struct OrderCase {
    const char *type;
    int status; // S cannot hold a headword with a space: those are left out
    size_t lines;
};

TEST_F(Import, EveryTypeIndexesCleanlyAndFindsEveryHeadword)
{
    writeFile(dir.file("tricky.tsv"), kTricky);
    const OrderCase cases[] = {{"E", 0, 37}, {"F", 0, 37}, {"P", 0, 37}, {"S", 3, 32}, {"T", 0, 37}};
    for (const OrderCase &c : cases) {
        SCOPED_TRACE(c.type);
        std::string out = std::string("tricky-") + c.type + ".dic";
        NrdicRun r = run({"import", "tsv", "tricky.tsv", "-t", c.type, "-o", out});
        expectClean(r, c.status);
        std::vector<DicEntry> entries = readDicEntries(dir.file(out), c.type[0]);
        EXPECT_EQ(entries.size(), c.lines);
        expectAllFound(out, c.type[0]);
    }
}

TEST_F(Import, CharactersShiftJisCannotHold)
{
    writeFile(dir.file("u.tsv"), "Shinz\xc5\x8d\tAbe\nplain\tx\n");
    NrdicRun r = run({"import", "tsv", "u.tsv", "-o", "u.dic"});
    expectClean(r, 3);
    EXPECT_EQ(dicLines(dir.file("u.dic")), (std::vector<std::string>{"■plain : x", "■Shinz〓 : Abe"}));
    EXPECT_NE(r.err.find("1 characters replaced"), std::string::npos) << r.err;
    r = run({"import", "tsv", "u.tsv", "-o", "s.dic", "--skip-unmappable"});
    expectClean(r, 3);
    EXPECT_EQ(dicLines(dir.file("s.dic")), (std::vector<std::string>{"■plain : x"}));
    EXPECT_NE(r.err.find("1 with an unmappable character"), std::string::npos) << r.err;
}

TEST_F(Import, BodiesAreCutAtTheLineLimitOnACharacterBoundary)
{
    // "■a : " takes 6 bytes; a line may hold 4085 before its line end.
    std::string fits(4085 - 6, 'x');
    std::string longer = fits + "y";
    std::string kana; // 2 bytes each in CP932: the cut must not split one
    for (int i = 0; i < 2100; ++i) kana += "あ";
    writeFile(dir.file("fits.tsv"), "a\t" + fits + "\n");
    writeFile(dir.file("long.tsv"), "a\t" + longer + "\nb\t" + kana + "\n");
    NrdicRun r = run({"import", "tsv", "fits.tsv", "-o", "fits.dic"});
    expectClean(r, 0);
    EXPECT_EQ(readFile(dir.file("fits.dic")).size(), 4085u + 2);
    r = run({"import", "tsv", "long.tsv", "-o", "long.dic"});
    expectClean(r, 3);
    EXPECT_NE(r.err.find("2 cut"), std::string::npos) << r.err;
    std::vector<std::string> lines = dicLines(dir.file("long.dic"));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "■a : " + fits);
    std::string text = readFile(dir.file("long.dic"));
    size_t second = text.find("\r\n") + 2;
    EXPECT_EQ(text.size() - second, 4084u + 2) << "6 bytes of the mark and headword, 2039 kana";
}

TEST_F(Import, EmptyAndRepeatedHeadwords)
{
    writeFile(dir.file("d.tsv"), "\tno headword\nb\tfirst\na\tx\nb\tsecond\nb\tfirst\n  \t\n");
    NrdicRun r = run({"import", "tsv", "d.tsv", "-o", "d.dic"});
    expectClean(r, 3);
    EXPECT_EQ(dicLines(dir.file("d.dic")), (std::vector<std::string>{"■a : x", "■b : first / second"}));
    EXPECT_NE(r.err.find("2 merged"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("1 without a headword"), std::string::npos) << r.err;
}

TEST_F(Import, Usage)
{
    EXPECT_EQ(run({"import"}).status, 2);
    EXPECT_EQ(run({"import", "tsv", "x"}).status, 2) << "no -o";
    EXPECT_EQ(run({"import", "cards", "x", "-o", "y"}).status, 2);
    EXPECT_EQ(run({"import", "tsv", "x", "-o", "y", "-t", "Q"}).status, 2);
    EXPECT_EQ(run({"import", "tsv", "missing.tsv", "-o", "y"}).status, 1);
    NrdicRun r = run({"import", "--help"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("stardict"), std::string::npos);
}

// The real dictionaries of Debian's packages edict and dict-freedict-eng-jpn.
struct RealCase {
    const char *package, *source;
    std::vector<std::string> args;
    char type;
};

TEST_F(Import, RoundTripOverRealDebianDictionaries)
{
    const RealCase cases[] = {
        {"edict", "/usr/share/edict/edict", {"edict", "/usr/share/edict/edict"}, 'T'},
        {"edict", "/usr/share/edict/edict", {"edict", "--invert", "/usr/share/edict/edict"}, 'E'},
        {"dict-freedict-eng-jpn", "/usr/share/dictd/freedict-eng-jpn.index",
         {"dictd", "/usr/share/dictd/freedict-eng-jpn.index"}, 'E'},
    };
    int ran = 0;
    for (const RealCase &c : cases) {
        if (!fileExists(c.source)) {
            std::printf("[ SKIPPED  ] %s is not installed (apt-get install %s)\n", c.source, c.package);
            continue;
        }
        SCOPED_TRACE(c.args[1]);
        ++ran;
        std::vector<std::string> args = {"import"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.insert(args.end(), {"-o", "real.dic"});
        NrdicRun r = run(args);
        EXPECT_TRUE(r.status == 0 || r.status == 3) << r.err;
        EXPECT_EQ(r.err.find("problem"), std::string::npos) << r.err;
        EXPECT_FALSE(fileExists(dir.file("NMKDIC.LOG")));
        FoundCheck f = checkHeadwordsFound(dir.file("real.dic"), c.type, 97);
        EXPECT_GT(f.checked, 300u);
        EXPECT_TRUE(f.missing.empty()) << f.missing.size() << " of " << f.checked << " not found, first "
                                       << (f.missing.empty() ? "" : u(f.missing[0]));
        // The walk goes on until a headword past the word: every sampled
        // headword finds its own entry, Japanese ones of several hundred
        // blocks of one first character included.
        std::printf("[   INFO   ] %s %s: %zu of %zu sampled headwords found, %zu with a full result text\n",
                    c.args[0].c_str(), c.args[1].c_str(), f.checked - f.filled - f.missing.size(), f.checked,
                    f.filled);
        EXPECT_LT(f.filled * 100, f.checked) << f.filled << " look-ups filled the result text";
    }
    if (ran == 0) GTEST_SKIP() << "neither edict nor dict-freedict-eng-jpn is installed";
}

} // namespace
