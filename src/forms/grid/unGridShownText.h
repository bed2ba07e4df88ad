#pragma once
// The part of a long cell text that decides how a one-line cell draws it.
// The style lays a cell's whole text out several times to cut it with "…"
// at the cell's width; a text of a thousand characters costs that many
// shaped glyphs each time, though the cell shows a few dozen. The cut keeps
// the characters the cell can show and a stretch after them, so the style
// draws the same "…" line from far fewer characters.
#include <QString>

class QFont;
class QStyleOptionViewItem;

// The characters of AText kept beyond those that fill the width, so the
// shaping of the last shown characters sees the same neighbours.
constexpr int GridShownTextContext = 32;

// AText cut for a left-aligned, left-to-right, one-line cell of ACellWidth
// pixels that elides on the right, or AText itself when a cut could change
// what is drawn: a text that fits or is short, more than one line, a script
// other than Latin and Cyrillic (with their common signs and marks), or a
// cut-off part holding a sign the font's own face lacks (a fallback face can
// make the line taller) or an invisible control character (the style keeps
// those after the "…").
QString GridShownText(const QString &AText, const QFont &AFont, int ACellWidth);
// The cell is drawn as one left-aligned, left-to-right line elided on the
// right: the case GridShownText serves.
bool GridShownTextApplies(const QStyleOptionViewItem &AOption);
