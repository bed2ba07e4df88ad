#pragma once
// The page interfaces: how the pages shown in the main window's tabs and the
// main window talk. A page derives from the interfaces it offers; the main
// window finds them with dynamic_cast. Also the events by which start-page
// sheets ask the main window to open a section or a record, or to search.
#include "base/values/cuID.h"

#include <QString>

#include <functional>

class QObject;
class TTlmTable;
class TViewItem;

using TTabFormNotifyEvent = std::function<void(QObject *ASender)>;

class ITabForm
{
public:
    virtual ~ITabForm() = default;
    // The page is the visible page of its tab: it listens to its tables and
    // refreshes; false while hidden.
    virtual bool GetFormShowing() = 0;
    virtual void SetFormShowing(bool AValue) = 0;
};

class ITabFormStatus
{
public:
    virtual ~ITabFormStatus() = default;
    // The status-bar text; the page fires the event when it changes.
    virtual QString GetFormStatus() = 0;
    virtual TTabFormNotifyEvent GetOnFormStatusChange() = 0;
    virtual void SetOnFormStatusChange(TTabFormNotifyEvent AValue) = 0;
};

class ITabFormHistory
{
public:
    virtual ~ITabFormHistory() = default;
    virtual bool CanGoForward() = 0;
    virtual bool CanGoBack() = 0;
    virtual TTabFormNotifyEvent GetOnUpdateNavigationButtons() = 0;
    virtual void GoForward() = 0;
    virtual void GoBack() = 0;
    // The top-left corner that the main window's navigation buttons cover.
    virtual void SetFreeTopLeftArea(int AWidth, int AHeight) = 0;
    // The page fires it when its back and forward state changes.
    virtual void SetOnUpdateNavigationButtons(TTabFormNotifyEvent AValue) = 0;
};

class ITabFormSettings
{
public:
    virtual ~ITabFormSettings() = default;
    // The program settings changed.
    virtual void SettingsChange() = 0;
};

class ITabFormEditing
{
public:
    virtual ~ITabFormEditing() = default;
    // Drop or save pending edits.
    virtual void Cancel() = 0;
    virtual void Post() = 0;
};

class ITabFormDateTimeChange
{
public:
    virtual ~ITabFormDateTimeChange() = default;
    virtual void TodayChange() = 0;
    virtual void MinutesChange() = 0;
};

class ITabFormMatrix
{
public:
    virtual ~ITabFormMatrix() = default;
    // Shows the table's current record in the occupancy matrix, scrolled to
    // its dates and selected; true when shown.
    virtual bool ShowRecord(TTlmTable *ATable, const TID &AItem) = 0;
    // Focuses the row of that room, its owners expanded; true when found.
    virtual bool FocusItem(const TID &AItemID) = 0;
};

// The interface a page offers, nullptr when it offers none.
template <class I, class T> I *TabFormInterface(T *APage)
{
    return dynamic_cast<I *>(APage);
}

using TSheetSubFormSearchEvent = std::function<void(QObject *ASender, const QString &AText)>;
using TSheetSubFormNavigateEvent =
    std::function<void(QObject *ASender, bool ANewTab, bool ABkTab, TViewItem *AItem,
                       const TID &ATunedTable, const TID &ARecordToLocate,
                       bool AAllowEditFormExecute)>;
