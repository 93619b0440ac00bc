// Every text the library shows or writes, in Shift-JIS, and the one way it
// shows a message: the backend's message box under the title "zeredud".
//
// The texts are the system's own and stay byte for byte as they are: hosts
// and the tools' translation catalogues look them up by these bytes.  Each
// comment gives the text in readable form.  A "%s" is filled with a path,
// a "%d" / "%ld" with a number.  A backend that asks is told where the
// path is, since it is the file system's bytes, not Shift-JIS.
#ifndef NRDIC_MESSAGES_H
#define NRDIC_MESSAGES_H

#include "dicstate.h"

#include <cstddef>
#include <string>

// Title of every message box.
extern const char kMsgTitle[];              // "zeredud"

// Look-up messages (loader): no line break at the end.
extern const char kMsgCannotUse[];          // "%s を使用できません"
extern const char kMsgUpdated[];            // "%s が更新されています\nインデックスを作り直して下さい"
extern const char kMsgBroken[];             // "%s が壊れています"

// Build messages (builder): each ends with a line break.
extern const char kMsgCannotUseLine[];      // "%s を使用できません\n"
extern const char kMsgCannotWrite[];        // "%s に書き込めません\n"
extern const char kMsgNotMade[];            // "辞書のインデックス(%s)を作成できませんでした\n"
extern const char kMsgTooManyErrors[];      // "エラーが多数発生したため処理を中止しました。\n辞書がソートされて..."
extern const char kMsgMade[];               // "辞書のインデックス(%s)を作成しました\n"
extern const char kMsgErrorTotal[];         // "エラー数 %d個\n"
extern const char kMsgBadType[];            // "%s の「辞書のタイプ」が正しくありません\n"
extern const char kMsgPathTooLong[];        // "%s のパスが長すぎます\n"
extern const char kMsgTooLarge[];           // "%s が大きすぎるためインデックスを作成できません\n"

// The build dialog.
extern const char kMsgBuildCaption[];       // "ＮＲzeredud:インデックス作成中"
extern const char kMsgBuildCancel[];        // "中止"
extern const char kMsgBuildProgress[];      // "%3ld%% 処理中　エラー %d個"

// Middles of the build log's lines ("PATH LINE" middle first ["][" second "]"]).
extern const char kLogInvalidLine[];        // " : 不正な行 "
extern const char kLogSortErr[];            // " : SortErr ["
extern const char kLogIndexErr[];           // " : IndexErr ["
extern const char kLogIndexErr1[];          // " : IndexErr1 ["

// The result text's marks.
extern const char kResultMark[];            // "■"
extern const char kNearbyMark[];            // "□"
extern const char kResultArrow[];           // " → "
extern const char kResultSeparator[];       // "　〓〓〓 %d 〓〓〓\n"

// The marker of an irregular past in an English entry's body.
extern const char kPastMarker[];            // "の過去"

// A message box's text and where its path is in it: the path is the file
// system's own bytes, the rest Shift-JIS.
struct MessageText {
    std::string text;
    size_t pathStart = 0;
    size_t pathLength = 0; // 0: no path
};

// format with its "%s" filled with path (no other conversion is made:
// a format without "%s", or a null path, is the text as it is), then tail
// (Shift-JIS, no path) appended.
MessageText composeMessage(const char *format, const char *path, const std::string &tail = std::string());

// Shows a message box owned by owner (0 for none) of the given kind
// (NRDIC_NOTICE_*), text not cut: through the backend's pathNoticeBox when
// it has one, else its noticeBox, else its messageBox.
void showNotice(DicState *st, NrHandle owner, int16_t kind, const MessageText &message);
// An error message of format and path, as composeMessage makes it.
void showMessage(DicState *st, NrHandle owner, const char *format, const char *path);

// The owner of a look-up's message box: the last active popup of the
// host's owner window, or 0 when the host named none.
NrHandle lookupMessageOwner(DicState *st);

#endif
