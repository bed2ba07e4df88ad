#pragma once
// The rules of the combo edit that do not need a window: which items its
// drop-down list shows for a text, the word at the caret, stepping through the
// items with the arrows, how many rows the list shows and where it opens, and
// the translation of the stored edit masks ("mask;save literals;blank") into
// Qt's input masks.
#include <QList>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

enum TComEditItemsFilterMethod {
    ifmNone,         // the list always shows all items
    ifmByText,       // items that match the whole text
    ifmByTypingWord, // items that match the word at the caret
};

// An item matches when it contains the text, ignoring case (ASubstring), or
// else when it starts with the text, case-sensitively.
bool ComEditItemMatches(const QString &AItem, const QString &AText, bool ASubstring);

// The list shown for a text.
struct TComEditFilter {
    QList<int> Indexes;  // the items kept, by their index in the items
    bool Close = false;  // the list has no useful row: close it without a choice
    int SelectedRow = 0; // the text's row, compared ignoring case; 0 when absent
};
TComEditFilter FilterComEditItems(const QStringList &AItems, const QString &AText,
                                  TComEditItemsFilterMethod AMethod, bool ASubstring);

// The run of characters around the caret bounded by spaces: [first, last).
struct TTextSpan {
    int Start = 0;
    int End = 0;
};
TTextSpan WordAtCaret(const QString &AText, int ACaret);

// The item before (AForward false) or after the text's index in the items,
// compared ignoring case (not found counts as -1), kept within the items; -1
// when there are none.
int StepComEditItem(const QStringList &AItems, const QString &AText, bool AForward);

// Rows the list shows: the items, at most 12; with AAutoHeight no more than
// the list holds.
int ComEditRowsShown(int AItemsCount, int AListCount, bool AAutoHeight);

// Where the list opens: under the edit, overlapping its bottom line; above it
// when it does not fit on the screen below; when it does not fit above either,
// from the screen's top down to the edit.
QRect PlaceComEditList(const QRect &AEditOnScreen, const QSize &AListSize, const QRect &AScreen);

// An edit mask of the stored form ("mask;save literals;blank") in Qt's input
// mask form: required and optional digits, letters, alphanumerics and any
// characters, case changes, escaped literals, the date and time separators,
// and the blank character ('_' unless the mask names one).
QString EditMaskToInputMask(const QString &AEditMask);

// Where a click into an edit with a Qt input mask leaves the caret, given
// the place the click fell on (the caret's place nearest to it): on that
// place within what was typed, on the next place after a literal clicked
// (the dot of a date, the bracket of a phone; the digit that follows it,
// whichever half of the literal the click fell on and wherever the caret
// stood before), and beyond what was typed on the first free place after it
// (the first place of an empty edit), so that what is typed next fills the
// mask from there and not from wherever the click fell.
int MaskedClickCaret(const QString &AInputMask, const QString &ADisplayText, int AClicked);
// What was typed into such an edit, as it shows: its text up to the last
// place typed into (empty when none is); an edit without a mask, whole.
QString MaskedTypedText(const QString &AInputMask, const QString &ADisplayText);
