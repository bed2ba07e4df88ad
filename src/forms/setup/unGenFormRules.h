#pragma once
// What the database settings dialog and the administration section decide
// without a window: how the general values the dialog edits are shown and
// stored, the per-computer switches kept as lists of machine identifiers,
// the masked passwords, the module list and the plan limit the status bar
// measures against.
//
//   const TGenDiscountRule rule = GenDiscountRuleShown(values->GetValues("61"));
//   values->SetValues("61", GenDiscountRuleStored(rule.Text, rule.Days));
#include "base/values/cuArrays.h"

#include <QString>

// ---- the general values and their keys
inline const QString GenKeyVAT = QStringLiteral("16");
inline const QString GenKeyTimeFrom = QStringLiteral("40");
inline const QString GenKeyTimeTo = QStringLiteral("41");
inline const QString GenKeyPriceNumber = QStringLiteral("42");
inline const QString GenKeyKeepCalcItems = QStringLiteral("43");
inline const QString GenKeyDiscountHours1 = QStringLiteral("61");
inline const QString GenKeyDiscount1 = QStringLiteral("62");
inline const QString GenKeyDiscountHours2 = QStringLiteral("63");
inline const QString GenKeyDiscount2 = QStringLiteral("64");
inline const QString GenKeyWatchDays = QStringLiteral("110");
inline const QString GenKeyModules = QStringLiteral("1007");
// The custom names of the prices 0, 2, 3, 4 and 5: "81" … "85".
QString GenPriceNameKey(int AIndex);
// The prices whose names the dialog edits, in its order.
inline constexpr int GenPriceNumbers[5] = {0, 2, 3, 4, 5};

// "43": the check box "Удалять основные позиции расчета…" is checked unless
// the value is exactly "1"; checked stores "0", clear "1".
bool GenKeepCalcItemsChecked(const QString &AValue);
QString GenKeepCalcItemsStored(bool AChecked);

// "42": the price chosen for new orders (0 when empty or not a number);
// 0 stores empty.
int GenPriceNumberShown(const QString &AValue);
QString GenPriceNumberStored(int AID);

// A client discount rule's threshold: empty shows nothing in days; a whole
// number of days shows the days, anything else the hours as stored.
struct TGenDiscountRule {
    QString Text;
    bool Days = true; // "суток", else "часов"
};
TGenDiscountRule GenDiscountRuleShown(const QString &AThreshold);
// The threshold typed (blanks and thousand separators ignored): days are
// stored as hours; no number stores empty.
QString GenDiscountRuleStored(const QString &AText, bool ADays);
// The text when it is a whole number, else empty.
QString GenIntegerOrEmpty(const QString &AText);

// "40" and "41": the time typed into the edit when it is one, else empty.
QString GenTimeStored(const QString &AText);

// "110": the document watch period shown ("7" when none is stored); the
// check of a typed period raises "Не удается преобразовать текст …".
QString GenWatchDaysShown(const QString &AValue);
void GenCheckWatchDays(const QString &AText);

// A per-computer switch kept as a comma list of machine identifiers.
bool GenMachineListContains(const QString &AList, const QString &AMachine);
// The list with the machine added (checked) or removed (clear); the other
// computers' entries stay.
QString GenMachineListChanged(const QString &AList, const QString &AMachine, bool AChecked);

// A password shown masked: one "*" per character, or per recorded character
// of a password in the stored form.
QString GenPasswordMask(const QString &APassword);

// "1007": the module codes of the stored text ("Recommended" names the
// recommended modules) and the text of a choice; a choice that names the
// same modules as the stored text is no change.
TIntegerDynArray GenModulesShown(const QString &AValue);
QString GenModulesStored(const TIntegerDynArray &AModules);
bool GenModulesChanged(const QString &AStored, const TIntegerDynArray &AChosen);

// The limit the plan progress measures position P against: L3 once L2 is
// reached (and L3 set), L2 once L1 is reached (and L2 set), else L1.
double NextPlanLimit(double APosition, double ALimit1, double ALimit2, double ALimit3);
