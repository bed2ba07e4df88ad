/*
 * Runs a five-page wizard that finds duplicate records in a persons table and merges them. The
 * first four pages collect the search options, leaving the fourth runs Search, and the fifth shows
 * the groups found and starts Merge. FGroups is the state shared by these steps: row N of the
 * group list stands for element N of the vector, so removing a group must be followed by a rebuild
 * of the list. Comparing and merging are left to functions called from here.
 * WriteDuplicateGroupsSheet, which prints the checked groups, works without the dialog.
 */
#include "forms/persons/unUnitePersonsForm.h"

#include "base/net/cuDateTimeObject.h"
#include "base/values/cuLocalization.h"
#include "base/process/cuLog.h"
#include "base/values/cuMoneyText.h"
#include "base/values/cuPeriods.h"
#include "base/process/cuProgress.h"
#include "base/process/cuApplicationSession.h"
#include "controls/widgets/baPlatform.h"
#include "documents/unExcelWriter.h"
#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/services/unFileServerFilesTable.h"
#include "engine/tables/unTlmTableLocks.h"
#include "engine/tables/unTlmUserSession.h"
#include "model/persons/unCustomPersonsTable.h"
#include "shell/unGlobal.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <optional>

namespace
{

constexpr TLocalizedString sUpfWarning{u"Warning", u"Внимание"};

QVBoxLayout *UpfColumn(TWizardPage *APage)
{
    QVBoxLayout *layout = APage->AddContentColumn();
    layout->setSpacing(8);
    return layout;
}

// The grey variant takes the disabled text colour from the label's own palette, so it follows the
// current theme. Its left margin of 22 indents the explanation below the radio button it belongs
// to.
QLabel *UpfText(QWidget *AParent, const QString &AText, bool AGrey = false)
{
    auto *label = new QLabel(AText, AParent);
    label->setWordWrap(true);
    if (AGrey) {
        QPalette grey = label->palette();
        grey.setColor(QPalette::WindowText, grey.color(QPalette::Disabled, QPalette::WindowText));
        label->setPalette(grey);
        label->setContentsMargins(22, 0, 0, 6);
    }
    return label;
}

// A titled group of radio buttons, the first checked.
QGroupBox *UpfRadioGroup(QWidget *AParent, const QString &ATitle, const QStringList &AItems,
                         QButtonGroup *&AGroup)
{
    auto *box = new QGroupBox(ATitle, AParent);
    auto *layout = new QVBoxLayout(box);
    // The button group belongs to the box and is destroyed with it; the caller gets only a pointer
    // through AGroup.
    AGroup = new QButtonGroup(box);
    for (int i = 0; i < AItems.size(); ++i) {
        auto *button = new QRadioButton(AItems[i], box);
        // The id of a button is its position in AItems. Settings passes these ids on as option
        // codes, so reordering the texts changes what a choice means.
        AGroup->addButton(button, i);
        layout->addWidget(button);
    }
    // AItems must not be empty, since there would be no button with id 0 to check.
    AGroup->button(0)->setChecked(true);
    return box;
}

// The position is the code used for birthday, phone and e-mail alike: 0 for no check, 1 for equal
// or both empty, 2 for equal and filled in. UpdateConditions relies on 0 meaning no check, and
// Settings on 2 being the strictest.
const QStringList &UpfThreeWays()
{
    static const QStringList items = {QStringLiteral("Не проверять"),
                                      QStringLiteral("Совпадают или оба пустые"),
                                      QStringLiteral("Совпадают и непустые")};
    return items;
}

// Without a user session there are no rights to ask about, and the answer is yes. Merge hands the
// result to MergeDuplicateGroups.
bool UpfMayLoadArchives()
{
    ITlmUserSession *session = TableUserSession();
    return !session || session->HasReadAccessItem(QStringLiteral("All.LoadArchives"));
}

} // namespace

// The table is needed for as long as the dialog runs: the search, the member list, the printout
// and the merge all read it through FPersons.
TUnitePersonsForm::TUnitePersonsForm(TCustomPersonsTable *APersons, QWidget *AParent)
    : QDialog(AParent), FPersons(APersons)
{
    setWindowTitle(QStringLiteral("Объединение дубликатов"));
    FWizard = new TWizard(this);
    FWizard->SetHeadHeight(72);
    FWizard->SetHalfWidth(160);
    FWizard->SetPagesWidth(720);
    FWizard->SetPagesHeight(520);
    FWizard->HalfBackground().SetFillKind(fkSolid);
    FWizard->HalfBackground().SetFillColor(0xF7E8D4);
    TFont caption;
    caption.SetQFont(QApplication::font());
    caption.SetSize(14);
    FWizard->HeadCaptionFont().Assign(caption);
    TFont sub;
    sub.SetQFont(QApplication::font());
    FWizard->HeadSubCaptionFont().Assign(sub);
    // All pages are created before any is filled, because the first one already links ahead to the
    // second and the fourth.
    for (TWizardPage *&page : FPages)
        page = new TWizardPage(this, FWizard);
    FWizard->SetStartPage(FPages[0]);

    // 1. The action.
    FPages[0]->SetPageKind(pkHalf);
    FPages[0]->SetCaption(QStringLiteral("Объединение дубликатов"));
    FPages[0]->SetNoteText(QStringLiteral("Выберите действие и нажмите Далее."));
    {
        QVBoxLayout *column = UpfColumn(FPages[0]);
        column->addWidget(UpfText(FPages[0], QStringLiteral(
            "Мастер поможет вам найти и объединить одинаковые (по определенным параметрам) записи. "
            "После поиска можно уточнить, какие из дубликатов следует объединить.")));
        column->addSpacing(12);
        rbAuto = new QRadioButton(QStringLiteral("Найти дубликаты автоматически"), FPages[0]);
        rbAuto->setChecked(true);
        column->addWidget(rbAuto);
        column->addWidget(UpfText(FPages[0], QStringLiteral(
            "Наиболее строгий поиск дубликатов. При сравнении двух записей проверяется, что значения "
            "всех полей у них полностью совпадают.\nЭто наиболее простой и безопасный вариант "
            "объединения."), true));
        rbCustom = new QRadioButton(QStringLiteral("Особые параметры поиска"), FPages[0]);
        column->addWidget(rbCustom);
        column->addWidget(UpfText(FPages[0], QStringLiteral(
            "Можно задать собственные параметры сравнения. Например, найти таких, у кого имена "
            "одинаковы, но введены в разных регистрах символов.\nБудьте внимательны, чтобы "
            "случайно не объединить похожие, но в реальности разные записи. Рекомендуется для "
            "опытных пользователей."), true));
        column->addStretch();
        // The automatic search skips both criteria pages. The link is set by hand here because the
        // handler below runs only when rbCustom changes, and it starts unchecked.
        FPages[0]->SetNextPage(FPages[3]);
        connect(rbCustom, &QRadioButton::toggled, this, [this](bool AOn) {
            FPages[0]->SetNextPage(AOn ? FPages[1] : FPages[3]);
        });
    }

    // 2. The main criterion.
    FPages[1]->SetCaption(QStringLiteral("Параметры группировки"));
    FPages[1]->SetSubCaption(QStringLiteral("Мастер сгруппирует совпадающие по указанному параметру записи."));
    FPages[1]->SetNextPage(FPages[2]);
    {
        QVBoxLayout *column = UpfColumn(FPages[1]);
        column->addWidget(UpfRadioGroup(
            FPages[1], QStringLiteral("Проверка по основному параметру"),
            {QStringLiteral("Полное совпадение по наименованию"),
             QStringLiteral("Совпадение по наименованию без сверки отчества, если оно отсутствует "
                            "(ФИО=ФИО или ФИО=ФИ)"),
             QStringLiteral("Совпадение по номеру телефона"),
             QStringLiteral("Совпадение по адресу e-mail")},
            rgMain));
        cbNameCaseSensitive = new QCheckBox(QStringLiteral("Учитывать регистр написания"), FPages[1]);
        cbNameIgnoreSpaces = new QCheckBox(QStringLiteral("Отбросить лишние пробелы"), FPages[1]);
        cbNameIgnoreSpaces->setChecked(true);
        column->addWidget(cbNameCaseSensitive);
        column->addWidget(cbNameIgnoreSpaces);
        column->addStretch();
        // Ids 0 and 1 compare names, so only they show the two spelling options; picking the phone
        // (id 2) hides both. Hidden boxes keep their state, and Settings still passes it on.
        connect(rgMain, &QButtonGroup::idToggled, this, [this](int, bool) {
            const bool names = rgMain->checkedId() <= 1;
            cbNameCaseSensitive->setVisible(names);
            cbNameIgnoreSpaces->setVisible(names);
        });
    }

    // 3. The conditions.
    FPages[2]->SetCaption(QStringLiteral("Дополнительные условия"));
    FPages[2]->SetSubCaption(QStringLiteral("Укажите дополнительные параметры поиска дубликатов."));
    FPages[2]->SetNextPage(FPages[3]);
    {
        QVBoxLayout *column = UpfColumn(FPages[2]);
        auto *row = new QHBoxLayout();
        row->addWidget(UpfRadioGroup(FPages[2], QStringLiteral("Даты рождения"), UpfThreeWays(), rgBirthday));
        gbPhone = UpfRadioGroup(FPages[2], QStringLiteral("Номера телефонов"), UpfThreeWays(), rgPhone);
        row->addWidget(gbPhone);
        gbEmail = UpfRadioGroup(FPages[2], QStringLiteral("Адреса e-mail"), UpfThreeWays(), rgEmail);
        row->addWidget(gbEmail);
        column->addLayout(row);
        gbCondition = UpfRadioGroup(FPages[2], QStringLiteral("Сверять эти параметры через логическое"),
                                    {QStringLiteral("И"), QStringLiteral("ИЛИ")}, rgCondition);
        column->addWidget(gbCondition);
        column->addStretch();
        // Connected before the defaults are set below, so those defaults already run
        // UpdateConditions. That method reads all three groups and both boxes and changes
        // gbCondition, so all of them must exist by this point.
        for (QButtonGroup *group : {rgBirthday, rgPhone, rgEmail})
            connect(group, &QButtonGroup::idToggled, this, [this](int, bool) { UpdateConditions(); });
        rgBirthday->button(1)->setChecked(true);
        rgPhone->button(1)->setChecked(true);
        rgEmail->button(1)->setChecked(true);
        // Id 1 is the second text, the logical OR.
        rgCondition->button(1)->setChecked(true);
        // The main criterion may have changed since the page was last seen, so the page adapts
        // each time it is shown. If the phone is the main criterion (id 2), its own box is
        // disabled and set to "equal and filled in"; the e-mail (id 3) is treated likewise.
        // Choosing another criterion later enables the box again but does not bring back the
        // earlier choice.
        FPages[2]->OnShow = [this](TWizardPage *) {
            const int main = rgMain->checkedId();
            gbPhone->setEnabled(main != 2);
            if (main == 2)
                rgPhone->button(2)->setChecked(true);
            gbEmail->setEnabled(main != 3);
            if (main == 3)
                rgEmail->button(2)->setChecked(true);
            // Needed in addition to the signals: enabling or disabling a box toggles no button,
            // and checking a button that is already checked emits nothing.
            UpdateConditions();
        };
    }

    // 4. The area.
    FPages[3]->SetCaption(QStringLiteral("Область поиска"));
    FPages[3]->SetSubCaption(QStringLiteral("Какие записи следует проверить?"));
    FPages[3]->SetNextPage(FPages[4]);
    {
        QVBoxLayout *column = UpfColumn(FPages[3]);
        rbArea7 = new QRadioButton(QStringLiteral("Недавно добавленные записи"), FPages[3]);
        rbArea7->setChecked(true);
        column->addWidget(rbArea7);
        column->addWidget(UpfText(FPages[3], QStringLiteral(
            "Проверить только те записи, которые были добавлены в течение последних 7-ми дней. Они "
            "будут сравниваться друг с другом, а также со всеми остальными записями.\nЭто быстрый "
            "поиск дубликатов."), true));
        rbAreaAll = new QRadioButton(QStringLiteral("Все записи"), FPages[3]);
        column->addWidget(rbAreaAll);
        column->addWidget(UpfText(FPages[3], QStringLiteral(
            "Все возможные комбинации записей будут проверены.\nЭто может занять продолжительное "
            "время при большом числе записей."), true));
        column->addStretch();
        // The search runs on the way out of this page, so that FGroups is filled for the list on
        // the next one.
        FPages[3]->OnBeforeNext = [this](TWizardPage *) { Search(); };
    }

    // 5. The groups.
    FPages[4]->SetCaption(QStringLiteral("Совпадающие записи"));
    FPages[4]->SetSubCaption(QStringLiteral(
        "Обнаруженные дубликаты сгруппированы. Отметьте группы, записи в которых следует объединить."));
    {
        QVBoxLayout *column = UpfColumn(FPages[4]);
        auto *tools = new QHBoxLayout();
        auto *major = new QPushButton(QStringLiteral("Основа"), FPages[4]);
        major->setToolTip(QStringLiteral("Сделать выбранную запись основной (другие будут объединены в нее)"));
        auto *exclude = new QPushButton(QStringLiteral("Исключить"), FPages[4]);
        exclude->setToolTip(QStringLiteral("Исключить выбранные записи из объединения"));
        btMore = new QToolButton(FPages[4]);
        btMore->setText(QStringLiteral("Дополнительные возможности"));
        btMore->setToolButtonStyle(Qt::ToolButtonTextOnly);
        btMore->setPopupMode(QToolButton::InstantPopup);
        auto *menu = new QMenu(btMore);
        menu->addAction(QStringLiteral("Снять отметки"), this, [this] { SetAllChecked(0); });
        menu->addAction(QStringLiteral("Отметить все"), this, [this] { SetAllChecked(1); });
        menu->addAction(QStringLiteral("Отметить без конфликтов данных"), this, [this] { SetAllChecked(2); });
        menu->addAction(QStringLiteral("Инвертировать отметки"), this, [this] { SetAllChecked(3); });
        menu->addAction(QStringLiteral("Печать отмеченных"), this, [this] { PrintChecked(); });
        btMore->setMenu(menu);
        FGroupsList = new QTreeWidget(FPages[4]);
        FGroupsList->setRootIsDecorated(false);
        FGroupsList->setHeaderLabels({QStringLiteral("Наименование"), QStringLiteral("Количество"),
                                      QStringLiteral("Есть конфликты данных")});
        FGroupsList->header()->setSectionResizeMode(0, QHeaderView::Stretch);
        FMembersList = new QTreeWidget(FPages[4]);
        FMembersList->setRootIsDecorated(false);
        FMembersList->setSelectionMode(QAbstractItemView::ExtendedSelection);
        FMembersList->setHeaderLabels({QStringLiteral("Наименование"), QStringLiteral("Телефон"),
                                       QStringLiteral("E-mail"), QStringLiteral("Дата рождения")});
        FMembersList->header()->setSectionResizeMode(0, QHeaderView::Stretch);
        auto *split = new QSplitter(Qt::Vertical, FPages[4]);
        split->addWidget(FGroupsList);
        auto *lower = new QWidget(split);
        auto *lowerLayout = new QVBoxLayout(lower);
        lowerLayout->setContentsMargins(0, 0, 0, 0);
        tools->addWidget(major);
        tools->addWidget(exclude);
        tools->addStretch();
        tools->addWidget(btMore);
        lowerLayout->addLayout(tools);
        lowerLayout->addWidget(FMembersList);
        split->addWidget(lower);
        column->addWidget(split, 1);
        connect(major, &QPushButton::clicked, this, [this] { MakeMajor(); });
        connect(exclude, &QPushButton::clicked, this, [this] { ExcludeSelected(); });
        connect(FGroupsList, &QTreeWidget::currentItemChanged, this, [this] { ShowMembers(); });
        // The check mark is copied into FGroups at once, since Merge and the printout read the
        // flag there and not the widget. The signal also comes for a change of text, such as a new
        // member count, and then the same mark is simply stored again.
        connect(FGroupsList, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem *AItem) {
            const int index = FGroupsList->indexOfTopLevelItem(AItem);
            if (index >= 0 && size_t(index) < FGroups.size())
                FGroups[size_t(index)].Checked = AItem->checkState(0) == Qt::Checked;
        });
        // FCustomSearch describes the last search that was run, not the current state of the radio
        // buttons. After an automatic search the conflicts column and the extra menu stay hidden.
        FPages[4]->OnShow = [this](TWizardPage *) {
            FGroupsList->setColumnHidden(2, !FCustomSearch);
            btMore->setVisible(FCustomSearch);
            ShowGroups();
        };
        FPages[4]->OnBeforeNext = [this](TWizardPage *) {
            if (Merge())
                return;
        };
    }
    FWizard->Loaded();
}

TUnitePersonsForm::~TUnitePersonsForm() = default;

// The AND/OR choice matters only when at least two conditions are in force, so it is hidden below
// that. With birthday 1, phone 0 and e-mail 2 the count is 2 and the box is shown. If the phone is
// the main criterion, its disabled box does not count: birthday 1 and e-mail 0 then give 1, and
// the box is hidden.
void TUnitePersonsForm::UpdateConditions()
{
    int active = rgBirthday->checkedId() != 0 ? 1 : 0;
    if (gbPhone->isEnabled() && rgPhone->checkedId() != 0)
        ++active;
    if (gbEmail->isEnabled() && rgEmail->checkedId() != 0)
        ++active;
    gbCondition->setVisible(active >= 2);
}

TDuplicateSearchSettings TUnitePersonsForm::Settings() const
{
    TDuplicateSearchSettings s;
    s.Automatic = !rbCustom->isChecked();
    // Set before the early return, because both routes through the wizard pass the page with the
    // search area.
    s.Recent = rbArea7->isChecked();
    if (s.Automatic) {
        // The automatic route never shows the criteria pages, so their widgets are not read. Apart
        // from this flag, the remaining settings keep the initial values of the structure.
        s.IgnoreSpaces = false;
        return s;
    }
    s.Main = rgMain->checkedId();
    s.Birthday = rgBirthday->checkedId();
    // Repeats the rule of the conditions page: the field used as the main criterion has to be
    // equal and filled in, whatever its own radio group says.
    s.Phone = s.Main == 2 ? 2 : rgPhone->checkedId();
    s.Email = s.Main == 3 ? 2 : rgEmail->checkedId();
    s.Condition = rgCondition->checkedId();
    s.CaseSensitive = cbNameCaseSensitive->isChecked();
    s.IgnoreSpaces = cbNameIgnoreSpaces->isChecked();
    return s;
}

// Old groups are dropped before the work starts, so a search that ends in an exception leaves an
// empty list and not the result of the previous one.
void TUnitePersonsForm::Search()
{
    const TDuplicateSearchSettings settings = Settings();
    FCustomSearch = !settings.Automatic;
    FGroups.clear();
    TProgress::Show(QStringLiteral("Поиск дубликатов"), poAllowCancel);
    try {
        auto *files = dynamic_cast<TFileServerFilesTable *>(FileServerFilesTable);
        // Locked once for the whole search.
        std::optional<TTableReadLock> filesLock;
        // Without an active files table the pointer is cleared, and the callback below then
        // reports every record as having no files. The lock is held until the try block ends,
        // which spares taking it anew for each record.
        if (files && files->Active())
            filesLock.emplace(files);
        else
            files = nullptr;
        const std::vector<TDuplicateRecord> records =
            ReadDuplicateRecords(FPersons, settings, [&](const TID &AID) {
                return files && files->GetFilesFor(FPersons, {AID}, true, nullptr) > 0;
            });
        // Six days back plus today makes seven calendar days: on the 10th the limit is the 4th.
        // Zero stands for no limit when all records are to be checked.
        const TDateTime minDate = settings.Recent ? LocalDateToday() - 6 : 0;
        // Ping is handed over as the callback through which the user can cancel the search.
        FGroups = FindDuplicateGroups(records, settings, minDate, [] { return TProgress::Ping(); });
    } catch (...) {
        // Show has no counterpart that runs by itself here, so the progress window is hidden on
        // both the failing and the normal path.
        TProgress::Hide();
        throw;
    }
    TProgress::Hide();
    qint64 members = 0;
    // The message gives the records in all groups and the number of groups, as each group ends up
    // as one record. Groups of 3 and 2 members read as 5 records that can be merged into 2.
    for (const TDuplicateGroup &g : FGroups)
        members += g.Members.size();
    if (FGroups.empty())
        ShowMessageBox(QStringLiteral("Дубликаты не обнаружены"), {}, MB_OK | MB_ICONINFORMATION);
    else
        ShowMessageBox(QStringLiteral("Найдены дубликаты: %1, их можно объединить в %2")
                           .arg(PluralCountText(members, QStringLiteral("запись"),
                                                QStringLiteral("записи"), QStringLiteral("записей")),
                                PluralCountText(qint64(FGroups.size()), QStringLiteral("запись"),
                                                QStringLiteral("записи"), QStringLiteral("записей"))),
                       {}, MB_OK | MB_ICONINFORMATION);
}

void TUnitePersonsForm::ShowGroups()
{
    // Without the block the marks would be lost. A new item belongs to the list at once, so
    // setting its name would emit itemChanged while it has no check state yet; the handler would
    // store false in the group, and the line that sets the mark would then read that false.
    const QSignalBlocker block(FGroupsList);
    FGroupsList->clear();
    for (const TDuplicateGroup &g : FGroups) {
        auto *item = new QTreeWidgetItem(FGroupsList);
        item->setText(0, g.Name);
        item->setCheckState(0, g.Checked ? Qt::Checked : Qt::Unchecked);
        item->setText(1, QString::number(g.Members.size()));
        item->setText(2, g.Conflicts ? QStringLiteral("Да") : QString());
    }
    // A rebuild always moves the focus to the first group, wherever it was before.
    if (FGroupsList->topLevelItemCount() > 0)
        FGroupsList->setCurrentItem(FGroupsList->topLevelItem(0));
    // Called directly because the blocked list does not announce its new current item.
    ShowMembers();
}

// Gives null when no row is current, as the index is then -1. The pointer leads into the FGroups
// vector, so it must not be used after a group is erased or the vector is filled again.
TDuplicateGroup *TUnitePersonsForm::FocusedGroup()
{
    const int index = FGroupsList->indexOfTopLevelItem(FGroupsList->currentItem());
    return index >= 0 && size_t(index) < FGroups.size() ? &FGroups[size_t(index)] : nullptr;
}

void TUnitePersonsForm::ShowMembers()
{
    FMembersList->clear();
    TDuplicateGroup *group = FocusedGroup();
    if (!group || !FPersons)
        return;
    // Locate moves the table to a record and the fields are then read from that position, so the
    // lock spans the whole loop.
    TTableReadLock lock(FPersons);
    for (const TID &id : std::as_const(group->Members)) {
        auto *item = new QTreeWidgetItem(FMembersList);
        // The row carries the record's id, which MakeMajor and ExcludeSelected read back from the
        // selection.
        item->setData(0, Qt::UserRole, id);
        // A record that is no longer found keeps an empty row, so it can still be selected and
        // excluded.
        if (FPersons->Locate(id)) {
            item->setText(0, FPersons->NameField()->AsDisplayText());
            // Phone, e-mail and birthday are optional in a persons table; a null field leaves its
            // column blank.
            if (FPersons->Phone())
                item->setText(1, FPersons->Phone()->AsDisplayText());
            if (FPersons->Email())
                item->setText(2, FPersons->Email()->AsDisplayText());
            if (FPersons->Birthday())
                item->setText(3, FPersons->Birthday()->AsDisplayText());
        }
        // Bold marks the record into which the others of the group will be merged.
        if (id == group->Major) {
            QFont bold = item->font(0);
            bold.setBold(true);
            for (int col = 0; col < 4; ++col)
                item->setFont(col, bold);
        }
    }
}

// Needs exactly one selected row, since a group has a single main record. The order of the members
// stays as it is, and only the bold row moves.
void TUnitePersonsForm::MakeMajor()
{
    TDuplicateGroup *group = FocusedGroup();
    const QList<QTreeWidgetItem *> selected = FMembersList->selectedItems();
    if (!group || selected.size() != 1)
        return;
    group->Major = selected.first()->data(0, Qt::UserRole).toString();
    ShowMembers();
}

void TUnitePersonsForm::ExcludeSelected()
{
    TDuplicateGroup *group = FocusedGroup();
    if (!group)
        return;
    TIDs ids;
    for (QTreeWidgetItem *item : FMembersList->selectedItems())
        ids.append(item->data(0, Qt::UserRole).toString());
    if (ids.isEmpty())
        return;
    // The index is worked out while the pointer is still valid; after the erase below it would no
    // longer lead to this group.
    const int index = int(group - FGroups.data());
    // False means that the group is not to be kept. It is then removed from the vector, and the
    // list is rebuilt to keep rows and elements in step.
    if (!ExcludeFromDuplicateGroup(*group, ids)) {
        FGroups.erase(FGroups.begin() + index);
        ShowGroups();
        return;
    }
    // A group that stays needs only its count renewed, which keeps the focus on it, unlike a full
    // rebuild.
    FGroupsList->topLevelItem(index)->setText(1, QString::number(group->Members.size()));
    ShowMembers();
}

// AHow is 0 to clear, 1 to check all, 2 to check the groups without conflicts and 3 to invert.
// Take marks on, off, on where only the third group has conflicts: 2 gives on, on, off, while 3
// gives off, on, off.
void TUnitePersonsForm::SetAllChecked(int AHow)
{
    for (TDuplicateGroup &g : FGroups)
        g.Checked = AHow == 0 ? false : AHow == 1 ? true : AHow == 2 ? !g.Conflicts : !g.Checked;
    ShowGroups();
}

void TUnitePersonsForm::PrintChecked()
{
    // This runs from a menu action, and exceptions must not travel through Qt's event handling, so
    // they are reported here. The result of the writer function is not used: after a cancel, the
    // rows written so far remain.
    try {
        TProgressSession progress(QStringLiteral("Печать..."), poAllowCancel | poShowImmediately);
        TExcelWriter writer(DefaultExcelWriterMode(), QString());
        WriteDuplicateGroupsSheet(&writer, FPersons, FGroups, GlobalSettings().PrintFontName);
    } catch (...) {
        ApplicationHandleException();
    }
}

// Rows and columns count from 1, and row 1 holds the captions. False means no document, no table
// or a cancel by the user; a table without printable fields counts as done and gives true.
bool WriteDuplicateGroupsSheet(TExcelWriter *AWriter, TCustomPersonsTable *APersons,
                               const std::vector<TDuplicateGroup> &AGroups,
                               const QString &AFontName)
{
    if (!AWriter || !AWriter->HasDocument() || !APersons)
        return false;
    QList<TTlmField *> fields;
    for (int i = 0; i < APersons->FieldCount(); ++i) {
        TTlmField *field = APersons->Fields(i);
        // The columns are the active fields that are neither hidden nor low-level, in the table's
        // own order.
        if (field->Active() && !field->Options().Contains(foHidden) &&
            !field->Options().Contains(foLowLevel))
            fields << field;
    }
    if (fields.isEmpty())
        return true;
    for (int col = 0; col < fields.size(); ++col)
        AWriter->SetCellText(col + 1, 1, fields[col]->Caption());
    AWriter->SetRangeFontStyle(1, 1, int(fields.size()), 1, wfsBold);
    int row = 1;
    bool completed = true;
    {
        // The lock covers the reading of the records only and is released before the formatting
        // below.
        TTableReadLock lock(APersons);
        for (const TDuplicateGroup &group : AGroups) {
            if (!group.Checked)
                continue;
            for (const TID &id : group.Members) {
                // The row number grows only after the record is found, so a missing one leaves no
                // gap. Two checked groups of 2 and 3 members, all found, fill rows 2 to 3 and 4 to
                // 6 with nothing between them.
                if (!APersons->Locate(id))
                    continue;
                ++row;
                for (int col = 0; col < fields.size(); ++col)
                    AWriter->SetCellText(col + 1, row, fields[col]->AsDisplayText());
            }
            // Asked once per group, so a cancel takes effect after the current group is written in
            // full. The part already on the sheet is still formatted.
            if (!TProgress::Ping()) {
                completed = false;
                break;
            }
        }
    }
    // The widths fit the texts in the print font.
    if (!AFontName.isEmpty())
        AWriter->TableSetTextFormatting({AFontName, 0});
    AWriter->TableAutoFit();
    return completed;
}

// False is returned only for an empty list of groups. Having nothing checked and declining the
// question both leave by an exception, before any record is touched.
bool TUnitePersonsForm::Merge()
{
    if (FGroups.empty())
        return false;
    if (std::none_of(FGroups.begin(), FGroups.end(), [](const TDuplicateGroup &g) { return g.Checked; }))
        throw Exception(QStringLiteral("Для продолжения отметьте группы, которые следует объединить"));
    if (ShowMessageBox(QStringLiteral("Действительно объединить записи в отмеченных группах?\r\n\r\n"
                                      "Объединение будет выполнено во всей базе данных."),
                       LoadLocalizedString(sUpfWarning), MB_OKCANCEL | MB_ICONWARNING) != IDOK)
        throw EAbort();
    int merged = 0;
    TProgress::Show(QStringLiteral("Объединение записей"), poAllowCancel);
    try {
        // The whole list is passed, including the groups that are not checked; each carries its
        // Checked flag. The number returned is shown below as the count of deleted records.
        merged = MergeDuplicateGroups(FPersons, FGroups, UpfMayLoadArchives(),
                                      [] { return TProgress::Ping(); });
    } catch (...) {
        TProgress::Hide();
        throw;
    }
    TProgress::Hide();
    MessageBoxHint(QStringLiteral("Выполнение завершено. Удалено записей: %1").arg(IntToGroupedStr(merged)));
    return true;
}

// Blocks until the dialog is closed. The form lives on the stack, so its pages and the groups
// found are gone on return, and every call starts with a new search.
bool UnitePersonsFormExecute(TCustomPersonsTable *ATable)
{
    LogInfo(QStringLiteral("UnitePersonsFormExecute"));
    TUnitePersonsForm form(ATable);
    return form.exec() == mrOk;
}
