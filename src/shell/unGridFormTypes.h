/*
 * Holds the data a view and its grid exchange: a compact set of grid options, command descriptions
 * and callback types. A view fills in options and TCommand records and supplies functions, and the
 * grid calls those with itself as sender. Callbacks answer through their reference parameters,
 * such as AHandled or AEnabled, as none of them returns a value. Writers, menus and objects appear
 * only as pointers, so forward declarations are enough here.
 */
#pragma once
// The types by which a section describes the grid it shows: the grid's
// options, the commands a section adds to its bars and menus, and the grid's
// events. The views declare them; the grid interprets them.
#include "base/values/cuDateTime.h"
#include "base/values/cuID.h"

#include <QFlags>
#include <QString>

#include <functional>
#include <initializer_list>

class QMenu;
class QObject;
class TWordWriter;
class TExcelWriter;

// The position of each name is its bit number in TGridFormOptions, so no explicit values may be
// given that leave the range 0 to 63. Inserting a name shifts the bits of those after it, which
// matters to anything that keeps the raw numbers.
enum TGridFormOption {
    gfoHideAddButton,
    gfoHideEditButton,
    gfoHideDeleteButton,
    gfoHideMoreCommandsButton,
    gfoHideShowMinorFieldsButton,
    gfoHideLoadArchivesButton,
    gfoHideAddCopyButton,
    gfoHideImportButton,
    gfoHideSearchBox,
    gfoHideFastFilters,
    gfoHideHeaderFilters,
    gfoHideHeader,
    gfoHideFooter,
    gfoWaitForRecordsFilled,
    gfoForceEditing,
    gfoColumnAutoWidth,
    gfoNoHorzLinesForGroupedSort,
    gfoHorzLinesForRootNodes,
    gfoNoMultiSelect,
    gfoCellSelect,
    gfoDisablePrint,
    gfoSelectForm,
    gfoSelectFormWithoutCreateRecords,
    gfoExpandButtons,
    gfoInitialCollapsed,
    gfoKeepExpandCollapse,
    gfoKeepHiddenSelected,
    gfoDeleteWithoutConfirm,
    gfoNoEditFormByDblClick,
    gfoForceEditFormByDblClick,
    gfoRefillByChanges,
    gfoAutoHideMarksColumn,
    gfoAutoHideNotesColumn,
    gfoNoInitialSelected,
    gfoAllowNoselected,
};
// Counts from the last name, which has the value 34. A name added after gfoAllowNoselected has to
// replace it in this expression.
constexpr int GridFormOptionCount = gfoAllowNoselected + 1;
// Stops the build when the number of options changes, as a reminder to look at the places that
// depend on the list.
static_assert(GridFormOptionCount == 35);

// A set of grid options; + is the union, - the difference.
class TGridFormOptions
{
public:
    constexpr TGridFormOptions() = default;
    // Not explicit on purpose of use: a single option can stand wherever a set is expected, as in
    // Options + gfoHideHeader. At least one operand must already be a set, because two bare names
    // would be added as integers.
    constexpr TGridFormOptions(TGridFormOption AOption) { Include(AOption); }
    constexpr TGridFormOptions(std::initializer_list<TGridFormOption> AOptions)
    {
        for (TGridFormOption o : AOptions)
            Include(o);
    }
    constexpr bool Contains(TGridFormOption AOption) const { return (FBits >> AOption) & 1u; }
    constexpr TGridFormOptions &Include(TGridFormOption AOption)
    {
        // The one is widened to 64 bits before the shift. There are more than 32 options, and
        // shifting a plain int by 34 would be undefined.
        FBits |= quint64(1) << AOption;
        return *this;
    }
    constexpr TGridFormOptions &Exclude(TGridFormOption AOption)
    {
        FBits &= ~(quint64(1) << AOption);
        return *this;
    }
    constexpr bool IsEmpty() const { return FBits == 0; }
    friend constexpr TGridFormOptions operator+(TGridFormOptions A, TGridFormOptions B)
    {
        A.FBits |= B.FBits;
        return A;
    }
    // Options in B that A does not hold have no effect, so a caller can remove an option without
    // testing for it first.
    friend constexpr TGridFormOptions operator-(TGridFormOptions A, TGridFormOptions B)
    {
        A.FBits &= ~B.FBits;
        return A;
    }
    friend constexpr bool operator==(TGridFormOptions A, TGridFormOptions B)
    {
        return A.FBits == B.FBits;
    }

private:
    quint64 FBits = 0;
};

enum TCommandPlace { cpBeforeAdd, cpAfterAdd, cpAfterEdit, cpAfterMore, cpMenuItem };

// Each value is a separate bit, so options can be combined with the | operator. A new one takes
// the next free bit, 1u << 7.
enum TCommandOption : unsigned {
    coNeedSingleSelected = 1u << 0,
    coNeedAnySelected = 1u << 1,
    coNeedWriteAccess = 1u << 2,
    coDisabled = 1u << 3,
    coLeftSeparator = 1u << 4,
    coRightSeparator = 1u << 5,
    coSenderAsData = 1u << 6,
};
// Together with the operators declared below it, this makes the | of two options a TCommandOptions
// value and not a plain integer.
Q_DECLARE_FLAGS(TCommandOptions, TCommandOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TCommandOptions)

enum TGridPrintStage { gpsBeforeTitle, gpsAfterTitle, gpsAfterTable, gpsAfterTotal };

using TNotifyEvent = std::function<void(QObject *ASender)>;

// The grid's events; Sender is the grid.
using TGridSubFormAddingEvent =
    std::function<void(QObject *ASender, bool AIsDuplicate, bool &AHandled)>;
using TGridSubFormEditingEvent = std::function<void(QObject *ASender, bool &AHandled)>;
using TGridSubFormBeforeDeleteEvent = std::function<void(QObject *ASender, TIDs &ARecordsToDelete)>;
using TGridSubFormDeletingEvent =
    std::function<void(QObject *ASender, const TIDs &ARecordsToDelete, bool &AHandled)>;
using TGridSubFormDeletedEvent = std::function<void(QObject *ASender, const TIDs &ARecords)>;
using TGridSubFormImportingEvent = std::function<void(QObject *ASender, bool &AHandled)>;
using TGridSubFormPrintEvent =
    std::function<void(QObject *ASender, TWordWriter *AWord, TExcelWriter *AExcel, TDateTime ADate,
                       TGridPrintStage APrintStage)>;
using TGridSubFormUpdateCommandEvent =
    std::function<void(QObject *ASender, int ACommandIndex, bool &AVisible, bool &AEnabled)>;

// A command a section adds to its grid; Control is what the grid made for it.
struct TCommand {
    // A plain pointer, like DropDownMenu and Data. The struct deletes none of them, and copies of
    // a command point to the same objects.
    QObject *Control = nullptr;
    TCommandPlace Place = cpBeforeAdd;
    QString Caption;
    int ImageIndex = -1;
    QString Hint;
    TCommandOptions Options;
    // Empty by default. Calling an empty std::function throws, so it has to be tested before the
    // call.
    TNotifyEvent OnClick;
    QMenu *DropDownMenu = nullptr;
    QObject *Data = nullptr;
};

// The first set when AFlag holds, else the second (options chosen by a right).
inline TCommandOptions IfThenCommandOptions(bool AFlag, TCommandOptions ATrue,
                                            TCommandOptions AFalse)
{
    return AFlag ? ATrue : AFalse;
}
// Both sets are built before the choice is made, as with any function arguments, so neither
// expression may rely on AFlag being checked first.
inline TGridFormOptions IfThenGridFormOptions(bool AFlag, TGridFormOptions ATrue,
                                              TGridFormOptions AFalse)
{
    return AFlag ? ATrue : AFalse;
}
