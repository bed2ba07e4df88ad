#pragma once
// The record picker's options and rules without its window: what a caller
// passes (TGridFormData), when the add-new button shows, the window's size,
// when OK is possible, what Escape does, and adding a record with a typed
// name (AddRecordFormExecute).
#include "engine/tables/unAddFormParams.h"
#include "shell/unGridFormTypes.h"

#include <QString>

#include <functional>

class TGridForm;
class TGridSubForm;
class TTlmField;
class TTlmTable;

using TGridSubFormFieldToShowProc = std::function<void(TTlmField *AField, bool &AShow)>;
using TGridFormDataProc = std::function<void(TGridSubForm *AGridSubForm)>;
using TGridFormAddProc = std::function<bool(TAddFormParams &AParams)>;
// Makes the window (TGridForm or a descendant).
using TGridFormClass = std::function<TGridForm *()>;

struct TGridFormData {
    TGridFormClass GridFormClass; // empty: TGridForm
    QString Info;
    TGridFormOptions Options;
    TGridSubFormFieldToShowProc FieldToShow;
    TGridFormDataProc InitializingProc;
    TGridFormDataProc InitializedProc;
    TGridFormAddProc AddFormExecute;
    int MinWidth = 0; // 0: 460
    int MaxWidth = 0; // 0: five sixths of the screen's width

    static TGridFormData CreateForGridForm(TGridFormOptions AOptions);
    static TGridFormData CreateForSelectForm(bool AMultiSelect, TGridFormOptions AInclude = {},
                                             TGridFormOptions AExclude = {});
};

constexpr int GridFormDefaultMinWidth = 460;

// The add-new button shows: creating is not excluded, the user may write to
// the table, and either the data brings an add form or the table (not an
// independent one) has its own.
bool GridFormShowsAddNew(const TGridFormData &AData, TTlmTable *ATable);
// 560 for more than 8 records or with the grid's top panel, else 420.
int GridFormHeight(int ARecordCount, bool ATopPanelVisible);
// 30 + the visible columns' widths, at least the info button's caption + 80
// (AInfoCaptionWidth 0: no info button) and three times the tools' width
// (0: hidden); then at most AMaxWidth (0: five sixths of the screen) and at
// least AMinWidth (0: 460).
int GridFormWidth(int AColumnsWidth, int AInfoCaptionWidth, int AToolsWidth, int AMinWidth,
                  int AMaxWidth, int AScreenWidth);
bool GridFormOKEnabled(TGridFormOptions AOptions, int ASelectedCount);

enum TGridFormEscapeAction { gfeCancelEdit, gfeClearSearch, gfeClose };
// Escape first leaves an edit, then clears the search text, then closes.
TGridFormEscapeAction GridFormEscapeAction(bool ATableEditing, bool ASearchFocusedWithText);

// Opens the add form (the data's, else the table's) in modal mode; a
// non-empty text starts every major-name field, AAsCompany makes a persons
// table's new record a company. True when a record was added.
bool AddRecordFormExecute(const TGridFormData &AData, TTlmTable *ATable, const QString &AText,
                          bool AAsCompany);
