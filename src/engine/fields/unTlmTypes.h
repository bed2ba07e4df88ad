#pragma once
// The small types shared by the fields and the tables they live in: the 98
// field options, the display options of value texts, alignments, and the
// option and change sets of tables (their bit numbers are stored, so they
// never move).
#include "base/formulas/cuVariant.h"

#include <QFlags>
#include <QList>

#include <initializer_list>

using TBooleanDynArray = QList<bool>;
using TVariantDynArray = QList<TVariant>;

enum TTlmFieldOption : quint8 {
    foHidden,
    foHideByDefault,
    foMinor,
    foLowLevel,
    foReadOnly,
    foRequired,
    foTuned,
    foKey,
    foNoLogChanges,
    foForceLogChanges,
    foNoSearchInVisibleField,
    foForceSearchInHiddenField,
    foFooterSummary,
    foFooterAverage,
    foFooterRecordCount,
    foFooterCustom,
    foForceShowCurrencyCents,
    foTransactionDifference,
    foNoDuplicate,
    foTimeFieldUseSeconds,
    foTimeSeconds,
    foIntegerIsYear,
    foIncrementalButtons,
    foFileSize,
    foPositiveNegativeColoring,
    foColoringValueInverted,
    foPassword,
    foAutoPost,
    foSeparatorBefore,
    foDependentOnFilter,
    foNoStore,
    foDuplicatedValues,
    foPackedValues,
    foNoCaseSensitive,
    foLinkToOwnerTable,
    foLinkToOwnerTableNoCopy,
    foLinkToOwnerTableForceFillMacros,
    foLinkToOwnerTableNoArchiveByOwner,
    foLinkToSelfForceFillMacros,
    foFixed,
    foRefsUnique,
    foRefsArrangeImportant,
    foRefsCheck,
    foDateTimeIsGMT,
    foMemoHTML,
    foMemoGridCellMultiline,
    foWebAddress,
    foUseOverrider,
    foUseInFacadeSearch,
    foPrintTotal,
    foNoColumnHeaderFilter,
    foImageIsPerson,
    foIsMajorName,
    foShowInEditFormCaption,
    foWidthShort,
    foWidthSmall,
    foWidthSmaller,
    foWidthLonger,
    foWidthLong,
    foWidthLongest,
    foWidthSuperLong,
    foAlignLeft,
    foAlignCenter,
    foAlignRight,
    foFillNewByNow,
    foPriceAllowNegative,
    foPriceIsPercent,
    foNoWeeksForPrice,
    foPriceSpecialConditions,
    foFilter,
    foFilterTrue,
    foFilterFalse,
    foFilterByParentRecord,
    foDateOverYears,
    foDateFuture,
    foDateNotPast,
    foDateIsPeriodStart,
    foDateIsPeriodFinish,
    foShowInSelectForm,
    foHideFilterInSelectForm,
    foIsEmail,
    foIsPostIndex,
    foIsCountry,
    foIsRegion,
    foIsCity,
    foIsStreetAddress,
    foUpperCase,
    foLowerCase,
    foTrimLeft,
    foTrimRight,
    foRemoveDoubleSpaces,
    foRemoveAllSpaces,
    foWordsFirstCaps,
    foUseSuggestions,
    foUniFormContinuesRow,
    foUniFormWidthFull,
    foUniFormWidthHalf,
    foUniFormHeightFull,
};
constexpr int TlmFieldOptionCount = foUniFormHeightFull + 1;
static_assert(TlmFieldOptionCount == 98);

// A set of field options; + is the union, - the difference, * the intersection.
class TTlmFieldOptions
{
public:
    constexpr TTlmFieldOptions() = default;
    constexpr TTlmFieldOptions(TTlmFieldOption AOption) { Include(AOption); }
    constexpr TTlmFieldOptions(std::initializer_list<TTlmFieldOption> AOptions)
    {
        for (TTlmFieldOption o : AOptions)
            Include(o);
    }

    constexpr bool Contains(TTlmFieldOption AOption) const
    {
        return (FBits[AOption >> 6] >> (AOption & 63)) & 1u;
    }
    constexpr TTlmFieldOptions &Include(TTlmFieldOption AOption)
    {
        FBits[AOption >> 6] |= quint64(1) << (AOption & 63);
        return *this;
    }
    constexpr TTlmFieldOptions &Exclude(TTlmFieldOption AOption)
    {
        FBits[AOption >> 6] &= ~(quint64(1) << (AOption & 63));
        return *this;
    }
    constexpr bool IsEmpty() const { return FBits[0] == 0 && FBits[1] == 0; }
    constexpr bool Intersects(const TTlmFieldOptions &AOther) const
    {
        return (FBits[0] & AOther.FBits[0]) != 0 || (FBits[1] & AOther.FBits[1]) != 0;
    }

    friend constexpr TTlmFieldOptions operator+(TTlmFieldOptions A, const TTlmFieldOptions &B)
    {
        A.FBits[0] |= B.FBits[0];
        A.FBits[1] |= B.FBits[1];
        return A;
    }
    friend constexpr TTlmFieldOptions operator-(TTlmFieldOptions A, const TTlmFieldOptions &B)
    {
        A.FBits[0] &= ~B.FBits[0];
        A.FBits[1] &= ~B.FBits[1];
        return A;
    }
    friend constexpr TTlmFieldOptions operator*(TTlmFieldOptions A, const TTlmFieldOptions &B)
    {
        A.FBits[0] &= B.FBits[0];
        A.FBits[1] &= B.FBits[1];
        return A;
    }
    friend constexpr bool operator==(const TTlmFieldOptions &A, const TTlmFieldOptions &B)
    {
        return A.FBits[0] == B.FBits[0] && A.FBits[1] == B.FBits[1];
    }

private:
    quint64 FBits[2]{};
};

// The seven width options, foWidthShort to foWidthSuperLong.
constexpr TTlmFieldOptions WidthFieldOptions{foWidthShort,    foWidthSmall, foWidthSmaller,
                                             foWidthLonger,   foWidthLong,  foWidthLongest,
                                             foWidthSuperLong};

inline TTlmFieldOptions IfThenFieldOptions(bool ACondition, const TTlmFieldOptions &ATrue,
                                           const TTlmFieldOptions &AFalse)
{
    return ACondition ? ATrue : AFalse;
}

// What a value text is for.
enum TTlmDisplayValueOption {
    dvoEditControl = 0x1,   // for an edit control: no currency text, no percent sign
    dvoNativeNumbers = 0x2, // plain machine number text without digit groups
    dvoNoSkipEmpty = 0x4,   // a text also for a null value
    dvoMacroValue = 0x8,    // for a template macro
};
Q_DECLARE_FLAGS(TTlmDisplayValueOptions, TTlmDisplayValueOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TTlmDisplayValueOptions)

enum TAlignment { taLeftJustify, taRightJustify, taCenter };

// The switches of a table, by their stored bit numbers.
enum TTlmTableOption : quint32 {
    etoAllowTune = 1u << 0,
    etoUseMarksTable = 1u << 1,
    etoUsePrevMarks = 1u << 2,
    etoArchiving = 1u << 3,
    etoRecordsOwning = 1u << 4,
    etoAllowImport = 1u << 5,
    etoAttachedFiles = 1u << 6,
    etoNoDataBaseDependent = 1u << 7,
    etoNoCancel = 1u << 8,
    etoAutoAppendByEditingTransactions = 1u << 9,
    etoUseInFacadeSearch = 1u << 10,
    etoShowFacadeSearchFilterButton = 1u << 11,
    etoSingleRecordTable = 1u << 12,
    etoSmallDictionary = 1u << 13,
    etoForceTreeDotLines = 1u << 14,
    etoForceAllowUniteSelectedRecords = 1u << 15,
    etoUseAccessCanRestrictBy = 1u << 16,
    etoEditByUniForm = 1u << 17,
    etoUniFormHeightSmall = 1u << 18,
    etoDoNotEncrypt = 1u << 19,
    etoLoadFirst = 1u << 20,
};
Q_DECLARE_FLAGS(TTlmTableOptions, TTlmTableOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TTlmTableOptions)

// The kinds of change a table collects and announces to its listeners.
enum TTlmTableChange : quint32 {
    etcLayout = 1u << 0,
    etcFieldAttribs = 1u << 1,
    etcRecordCount = 1u << 2,
    etcCurrentIndex = 1u << 3,
    etcCurrentRecordData = 1u << 4,
    etcData = 1u << 5,
    etcState = 1u << 6,
};
Q_DECLARE_FLAGS(TTlmTableChanges, TTlmTableChange)
Q_DECLARE_OPERATORS_FOR_FLAGS(TTlmTableChanges)

enum TTlmTableForEachOption : quint32 {
    feoNoSetWaitCursor = 1u << 0, // no hourglass cursor
    feoProgressPing = 1u << 1,    // keep the progress window alive, stop when it asks
};
Q_DECLARE_FLAGS(TTlmTableForEachOptions, TTlmTableForEachOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TTlmTableForEachOptions)

enum TTlmTableLocateOption : quint32 {
    etloRaiseException = 1u << 0,             // a miss raises
    etloNoChangeCurrentRecordIndex = 1u << 1, // report only; the cursor stays
    etloFromCurrent = 1u << 2,                // search from the current row on
};
Q_DECLARE_FLAGS(TTlmTableLocateOptions, TTlmTableLocateOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TTlmTableLocateOptions)
