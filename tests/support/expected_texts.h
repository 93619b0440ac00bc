// The texts the tests expect, spelled out here byte for byte in Shift-JIS
// (each with its readable form) rather than taken from the library: a text
// the library changes by mistake then fails the tests instead of changing
// with them.
#ifndef NRDIC_EXPECTED_TEXTS_H
#define NRDIC_EXPECTED_TEXTS_H

#include <string>

// The result text.
inline const std::string kMark = "\x81\xa1";       // "■", a result entry; also starts a type E/F line
inline const std::string kNearbyMark = "\x81\xa0"; // "□", a nearby entry
inline const std::string kArrow = " \x81\xa8 ";    // " → "
inline const std::string kPast = "\x82\xcc\x89\xdf\x8b\x8e"; // "の過去", the irregular past in a body

// "■headword → body\n", the result entry of a match.
inline std::string entryLine(const std::string &head, const std::string &body)
{
    return kMark + head + kArrow + body + "\n";
}

// "□headword  → body\n", a nearby entry.
inline std::string nearbyLine(const std::string &head, const std::string &body)
{
    return kNearbyMark + head + " " + kArrow + body + "\n";
}

// "■headword : body", a line of a type E or F dictionary (no line break).
inline std::string efLine(const std::string &head, const std::string &body) { return kMark + head + " : " + body; }

// "　〓〓〓 N 〓〓〓\n", the line after the entries of slot n.
inline const std::string kSeparatorHead = "\x81@\x81\xac\x81\xac\x81\xac "; // "　〓〓〓 "
inline std::string separatorLine(int n) { return kSeparatorHead + std::to_string(n) + " \x81\xac\x81\xac\x81\xac\n"; }

// Look-up messages: the path, then the text, no line break at the end.
inline const std::string kCannotUse = " \x82\xf0\x8eg\x97p\x82\xc5\x82\xab\x82\xdc\x82\xb9\x82\xf1"; // " を使用できません"
inline const std::string kBroken = " \x82\xaa\x89\xf3\x82\xea\x82\xc4\x82\xa2\x82\xdc\x82\xb7";        // " が壊れています"
// " が更新されています\nインデックスを作り直して下さい"
inline const std::string kUpdated = " \x82\xaa\x8dX\x90V\x82\xb3\x82\xea\x82\xc4\x82\xa2\x82\xdc\x82\xb7\n"
                                    "\x83" "C\x83\x93\x83" "f\x83" "b\x83N\x83X\x82\xf0\x8d\xec\x82\xe8"
                                    "\x92\xbc\x82\xb5\x82\xc4\x89\xba\x82\xb3\x82\xa2";

// Build messages, each ending with a line break.
// "辞書のインデックス(INDEX)を作成しました\n"
inline std::string madeText(const std::string &index)
{
    return "\x8e\xab\x8f\x91\x82\xcc\x83" "C\x83\x93\x83" "f\x83" "b\x83N\x83X(" + index +
           ")\x82\xf0\x8d\xec\x90\xac\x82\xb5\x82\xdc\x82\xb5\x82\xbd\n";
}
// "辞書のインデックス(INDEX)を作成できませんでした\n"
inline std::string notMadeText(const std::string &index)
{
    return "\x8e\xab\x8f\x91\x82\xcc\x83" "C\x83\x93\x83" "f\x83" "b\x83N\x83X(" + index +
           ")\x82\xf0\x8d\xec\x90\xac\x82\xc5\x82\xab\x82\xdc\x82\xb9\x82\xf1\x82\xc5\x82\xb5\x82\xbd\n";
}
// "PATH を使用できません\n"
inline std::string cannotUseLine(const std::string &path) { return path + kCannotUse + "\n"; }
// "PATH に書き込めません\n"
inline std::string cannotWriteText(const std::string &path)
{
    return path + " \x82\xc9\x8f\x91\x82\xab\x8d\x9e\x82\xdf\x82\xdc\x82\xb9\x82\xf1\n";
}

#endif
