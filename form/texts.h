// Every user-interface text of the program as the Shift-JIS (CP932) bytes it
// shows; the UTF-8 comment beside each gives the text. Generated from the
// texts with Python's cp932 codec, so the bytes are exact; edit both together.
// The version in the captions is the one project() sets (sorvane_version.h).
#pragma once
#include <cstddef>

#include "platform/window.h"
#include "sorvane_version.h"

namespace sorvane::texts {

// "Sorvane Ver.97.12"  window caption at start
inline constexpr char kAppCaption[] = "Sorvane " SORVANE_PRODUCT_VERSION;
// "Sorvane Ver.97.12  "  caption of a listed archive, before its path
inline constexpr char kCaptionPrefix[] = "Sorvane " SORVANE_PRODUCT_VERSION "  ";
// "SORVLIST"  title of every message box
inline constexpr char kMessageTitle[] = "SORVLIST";
// "err"  a failed archiver command
inline constexpr char kErr[] = "err";
// "ファイルを表示できません"  Read text found no file to show (the row's name follows)
inline constexpr char kCannotShow[] = "\x83t\x83@\x83\x43\x83\x8B\x82\xF0\x95\x5C\x8E\xA6\x82\xC5\x82\xAB\x82\xDC\x82\xB9\x82\xF1";
// "Shift-JIS で表せないパスは扱えません"  a path from outside that CP932 cannot spell (the paths follow)
inline constexpr char kNoCp932Path[] = "Shift-JIS \x82\xC5\x95\x5C\x82\xB9\x82\xC8\x82\xA2\x83p\x83X\x82\xCD\x88\xB5\x82\xA6\x82\xDC\x82\xB9\x82\xF1";
// "表示するプログラムを起動できません"  the program associated with text files did not start
inline constexpr char kViewerNotStarted[] = "\x95\x5C\x8E\xA6\x82\xB7\x82\xE9\x83v\x83\x8D\x83O\x83\x89\x83\x80\x82\xF0\x8BN\x93\xAE\x82\xC5\x82\xAB\x82\xDC\x82\xB9\x82\xF1";
// "ＭＳ ゴシック"  window font, 9 pt, charset 128
inline constexpr char kFontFace[] = "\x82l\x82r \x83S\x83V\x83\x62\x83N";
// "ファイル名      オリジナル 　　   圧縮後 圧縮率   日付     時間"  column header over the list (two U+3000)
inline constexpr char kLabel1Caption[] = "\x83t\x83@\x83\x43\x83\x8B\x96\xBC      \x83I\x83\x8A\x83W\x83i\x83\x8B \x81@\x81@   \x88\xB3\x8Fk\x8C\xE3 \x88\xB3\x8Fk\x97\xA6   \x93\xFA\x95t     \x8E\x9E\x8A\xD4";
// "ファイル名      オリジナル      圧縮後 圧縮率   日付     時間"  header of the copied rows
inline constexpr char kCopyHeader[] = "\x83t\x83@\x83\x43\x83\x8B\x96\xBC      \x83I\x83\x8A\x83W\x83i\x83\x8B      \x88\xB3\x8Fk\x8C\xE3 \x88\xB3\x8Fk\x97\xA6   \x93\xFA\x95t     \x8E\x9E\x8A\xD4";
// "UnLhaﾌｧｲﾙ (*.LZH)|*.LZH|全てのﾌｧｲﾙ(*.*)|*.*|"
inline constexpr char kOpenFilter[] = "UnLha\xCC\xA7\xB2\xD9 (*.LZH)|*.LZH|\x91S\x82\xC4\x82\xCC\xCC\xA7\xB2\xD9(*.*)|*.*|";
// "Lhaﾌｧｲﾙを読込み"
inline constexpr char kOpenTitle[] = "Lha\xCC\xA7\xB2\xD9\x82\xF0\x93\xC7\x8D\x9E\x82\xDD";
// "*.LZH"  initial name of the open and add dialogs
inline constexpr char kLzhPattern[] = "*.LZH";
// "Lhaﾌｧｲﾙ (*.LZH)|*.LZH|全てのﾌｧｲﾙ(*.*)|*.*|"
inline constexpr char kAddFilter[] = "Lha\xCC\xA7\xB2\xD9 (*.LZH)|*.LZH|\x91S\x82\xC4\x82\xCC\xCC\xA7\xB2\xD9(*.*)|*.*|";
// "Lhaﾌｧｲﾙに書込み読込み"
inline constexpr char kAddTitle[] = "Lha\xCC\xA7\xB2\xD9\x82\xC9\x8F\x91\x8D\x9E\x82\xDD\x93\xC7\x8D\x9E\x82\xDD";
// "LZH"
inline constexpr char kAddDefaultExt[] = "LZH";
// "全てのﾌｧｲﾙ(*.*)|*.*|"
inline constexpr char kExtractFilter[] = "\x91S\x82\xC4\x82\xCC\xCC\xA7\xB2\xD9(*.*)|*.*|";
// "Lha ファイル解凍"
inline constexpr char kExtractTitle[] = "Lha \x83t\x83@\x83\x43\x83\x8B\x89\xF0\x93\x80";
// "EXEファイル(*.EXE)|*.EXE|全てのﾌｧｲﾙ(*.*)|*.*|"
inline constexpr char kExeFilter[] = "EXE\x83t\x83@\x83\x43\x83\x8B(*.EXE)|*.EXE|\x91S\x82\xC4\x82\xCC\xCC\xA7\xB2\xD9(*.*)|*.*|";
// "実行ファイル作製"
inline constexpr char kExeTitle[] = "\x8E\xC0\x8Ds\x83t\x83@\x83\x43\x83\x8B\x8D\xEC\x90\xBB";
// "Sorv9712.hlp"  BEGINH spells it so
inline constexpr char kHelpFileIntro[] = "Sorv9712.hlp";
// "SORV9712.hlp"  KEYW spells it so
inline constexpr char kHelpFileKeyword[] = "SORV9712.hlp";
// "Sorvane Ver.97.12 \n\rmade by Oboroya\n\r"  lines broken by LF then CR
inline constexpr char kVersionText[] = "Sorvane " SORVANE_PRODUCT_VERSION " \x0A\x0Dmade by Oboroya\x0A\x0D";
// "TMP"
inline constexpr char kTmpVar[] = "TMP";
// "\readme.txt"
inline constexpr char kTempTextName[] = "\\readme.txt";
// "*.txt"
inline constexpr char kTxtPattern[] = "*.txt";
// "test.txt"  probe document for the association lookup
inline constexpr char kProbeName[] = "test.txt";
// "Sorvane\r\n"  one line; only the name matters
inline constexpr char kProbeText[] = "Sorvane\x0D\x0A";

// The menu tree in creation order. A top-level menu (parent == item) opens
// a group; the items after it, up to the next top-level menu, are its
// children. POPUP never shows on the bar: it is opened as a popup only.
// "&" marks the access key; help is the item's help-context number.
struct MenuText {
  MenuItem item;
  MenuItem parent;
  const char* caption;
  int help;
  bool separator;
  bool on_bar;
};

inline constexpr MenuText kMenus[] = {
    // ﾌｧｲﾙ(&F)
    {MenuItem::FILES, MenuItem::FILES, "\xCC\xA7\xB2\xD9(&F)", 0, false, true},
    // ｵｰﾌﾟﾝ(&O)
    {MenuItem::OPEN, MenuItem::FILES, "\xB5\xB0\xCC\xDF\xDD(&O)", 22, false, false},
    // 解凍(&F)
    {MenuItem::FREE, MenuItem::FILES, "\x89\xF0\x93\x80(&F)", 23, false, false},
    // 全解凍(&A)
    {MenuItem::ALLF, MenuItem::FILES, "\x91S\x89\xF0\x93\x80(&A)", 24, false, false},
    // 削除(&D)
    {MenuItem::DEL, MenuItem::FILES, "\x8D\xED\x8F\x9C(&D)", 25, false, false},
    // ﾃｷｽﾄ読込(&R)
    {MenuItem::READ, MenuItem::FILES, "\xC3\xB7\xBD\xC4\x93\xC7\x8D\x9E(&R)", 26, false, false},
    // 実行ﾌｧｲﾙ(&E)
    {MenuItem::MKE, MenuItem::FILES, "\x8E\xC0\x8Ds\xCC\xA7\xB2\xD9(&E)", 27, false, false},
    // -
    {MenuItem::NON, MenuItem::FILES, "-", 0, true, false},
    // 終了(&X)
    {MenuItem::END, MenuItem::FILES, "\x8FI\x97\xB9(&X)", 10, false, false},
    // 編集(&E)
    {MenuItem::EDIT, MenuItem::EDIT, "\x95\xD2\x8FW(&E)", 0, false, true},
    // 全て選択(&A)
    {MenuItem::ALLSEL, MenuItem::EDIT, "\x91S\x82\xC4\x91I\x91\xF0(&A)", 32, false, false},
    // コピー(&C)
    {MenuItem::copy, MenuItem::EDIT, "\x83R\x83s\x81[(&C)", 33, false, false},
    // ﾍﾙﾌﾟ(&H)
    {MenuItem::HELP, MenuItem::HELP, "\xCD\xD9\xCC\xDF(&H)", 0, false, true},
    // 初めに(&B)
    {MenuItem::BEGINH, MenuItem::HELP, "\x8F\x89\x82\xDF\x82\xC9(&B)", 0, false, false},
    // ｷ-ﾜｰﾄﾞで検索(&S)
    {MenuItem::KEYW, MenuItem::HELP, "\xB7-\xDC\xB0\xC4\xDE\x82\xC5\x8C\x9F\x8D\xF5(&S)", 0, false, false},
    // ﾊﾞｰｼﾞｮﾝ情報(&A)
    {MenuItem::VARSION, MenuItem::HELP, "\xCA\xDE\xB0\xBC\xDE\xAE\xDD\x8F\xEE\x95\xF1(&A)", 0, false, false},
    // ポップアップ
    {MenuItem::POPUP, MenuItem::POPUP, "\x83|\x83\x62\x83v\x83\x41\x83\x62\x83v", 0, false, false},
    // 解凍(&F)
    {MenuItem::FREE_P, MenuItem::POPUP, "\x89\xF0\x93\x80(&F)", 0, false, false},
    // 削除(&D)
    {MenuItem::DEL_P, MenuItem::POPUP, "\x8D\xED\x8F\x9C(&D)", 0, false, false},
    // ﾃｷｽﾄ読込(&R)
    {MenuItem::READ_P, MenuItem::POPUP, "\xC3\xB7\xBD\xC4\x93\xC7\x8D\x9E(&R)", 0, false, false},
};
inline constexpr size_t kMenuCount = sizeof(kMenus) / sizeof(kMenus[0]);

}  // namespace sorvane::texts
