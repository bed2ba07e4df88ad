/*
 * Runs a wizard that adds many rooms of one category in one go. The names typed on one page, a
 * line for each, become the rows of a temporary table, the next page lets the user fill in floor
 * and places for them, and the last page writes the rows to the rooms table in one transaction. A
 * second temporary table with a single row backs the choice of category and zone. The rooms table
 * is not written before the last page, so leaving the wizard earlier adds nothing.
 */
#include "backoffice/rooms/unAddItemsForm.h"

#include "base/process/cuExceptions.h"
#include "base/process/cuLog.h"
#include "base/process/cuSystemUtils.h"
#include "controls/images/baImageList.h"
#include "controls/layout/baWizard.h"
#include "controls/layout/baWrapEdits.h"
#include "controls/widgets/baPlatform.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/storage/unTlmAtomicSave.h"
#include "engine/tables/unTlmTableLocks.h"
#include "forms/binds/unWrapperDB.h"
#include "forms/grid/unGridCore.h"
#include "forms/grid/unGridSubForm.h"
#include "model/persons/unBuildingsTables.h"
#include "model/settings/unRoomsTables.h"
#include "shell/unGlobal.h"

#include <QApplication>
#include <QIcon>
#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>

#include <limits>

namespace
{

// Cuts off characters with codes below 33, which takes in the space, the tab and the carriage
// return, but not the non-breaking space. For two spaces, "A 1" and a carriage return, from stops
// at 2 and to at 5, leaving the three characters "A 1" with the inner space kept.
QString AiTrim(const QString &AText)
{
    qsizetype from = 0;
    qsizetype to = AText.size();
    while (from < to && AText.at(from).unicode() < 33)
        ++from;
    // The bound is from and not zero, so a text of blanks alone ends with both positions equal and
    // gives an empty string.
    while (to > from && AText.at(to - 1).unicode() < 33)
        --to;
    return AText.mid(from, to - from);
}

QLabel *AiText(QWidget *AParent, const QString &AText)
{
    auto *label = new QLabel(AText, AParent);
    label->setWordWrap(true);
    return label;
}

} // namespace

// Keeps the order and any repeated names and drops blank lines: the lines "A", an empty one, " B "
// and "A" give A, B, A. At least one name is required, otherwise it throws.
QStringList AddItemsNames(const QString &AText)
{
    QStringList names;
    for (const QString &line : AText.split(QLatin1Char('\n'))) {
        const QString name = AiTrim(line);
        if (!name.isEmpty())
            names << name;
    }
    if (names.isEmpty())
        throw Exception(QStringLiteral("Укажите наименования позиций"));
    return names;
}

// ---------------------------------------------------------------- the tables

void TAIItemsTable::CreateFields()
{
    TTlmTable::CreateFields();
    TRoomsTable *rooms = Rooms();
    // The zone field exists only while buildings are in use. In the other case FFilial stays null,
    // and the wizard builds no row for it.
    if (BuildingsTable && BuildingsTable->Active()) {
        // Captions are borrowed from the rooms table where it has the field, so the wizard uses
        // the same words as the rooms section; the literal is the fallback.
        const QString caption = rooms && rooms->Filial() ? rooms->Filial()->Caption()
                                                         : QStringLiteral("Зона");
        FFilial = AddRefField(QStringLiteral("Filial"), caption + QStringLiteral(" (необязательно)"),
                              BuildingsTable);
    }
    FItemType = AddRefField(QStringLiteral("ItemType"), QStringLiteral("Категория (необязательно)"),
                            RoomTypesTable);
}

void TAIAdditsTable::CreateFields()
{
    TTlmTable::CreateFields();
    AddNameField();
    TRoomsTable *rooms = Rooms();
    FFloor = AddStringField(QStringLiteral("Floor"),
                            rooms && rooms->Floor() ? rooms->Floor()->Caption() : QStringLiteral("Этаж"),
                            {foWidthSmall});
    // The bounds are the full range of qint32, so this temporary field sets no narrower limit of
    // its own.
    FPlaces = AddIntegerField(QStringLiteral("Places"),
                              rooms && rooms->Places() ? rooms->Places()->Caption()
                                                       : QStringLiteral("Число мест"),
                              {}, std::numeric_limits<qint32>::min(),
                              std::numeric_limits<qint32>::max());
}

// Replaces the whole content. When the user goes back and passes the names page again, floors and
// places entered before go with the old rows.
void TAIAdditsTable::Fill(const QStringList &ANames)
{
    TTableUpdateLock lock(this, false);
    // Deletes the first record until none is left, which avoids stepping through a set that
    // shrinks under the cursor.
    while (RecordCount() > 0) {
        First();
        Delete();
    }
    for (const QString &name : ANames) {
        Append();
        NameField()->SetValue(name);
        Post();
    }
    First();
}

// Returns the identifiers in the order of the rows. A missing table gives an empty list; an empty
// category or zone means that the field is not set.
TIDs AddItemsAppend(TRoomsTable *ARooms, TAIAdditsTable *AAddits, const TID &AItemType,
                    const TID &AFilial)
{
    TIDs added;
    if (!ARooms || !AAddits)
        return added;
    // Floor and places are carried as variants, so they pass from field to field without being
    // converted to text or a number here.
    struct TRow {
        QString Name;
        TVariant Floor;
        TVariant Places;
    };
    // The rows are copied out first and the inner block ends the read lock, so the temporary table
    // isn't locked while the rooms are being written.
    QList<TRow> rows;
    {
        TTableReadLock lock(AAddits);
        for (AAddits->First(); !AAddits->Eof(); AAddits->Next())
            rows << TRow{AiTrim(AAddits->NameField()->Value()), AAddits->Floor()->AsVariant(),
                         AAddits->Places()->AsVariant()};
    }
    // The rooms are added inside a single transaction and under a single update lock, instead of
    // one of each for every room.
    RunAtomicTransaction(ARooms->DataBase(), etpNormal, [&] {
        TTableUpdateLock lock(ARooms, false);
        for (const TRow &row : std::as_const(rows)) {
            ARooms->Append();
            ARooms->NameField()->SetValue(row.Name);
            // When the category is empty the field keeps what Append gave it, and the same goes
            // for the zone below. A zone can be chosen only if the wizard had a row for it.
            if (!AItemType.isEmpty())
                ARooms->RoomType()->ID()->SetValue(AItemType);
            if (!AFilial.isEmpty())
                ARooms->Filial()->SetValue(AFilial);
            ARooms->Floor()->SetAsVariant(row.Floor);
            ARooms->Places()->SetAsVariant(row.Places);
            ARooms->Post();
            // Read straight after Post, while the new room is still the current record; the next
            // Append moves on from it.
            added << ARooms->ID()->Value();
        }
    });
    return added;
}

// ---------------------------------------------------------------- the wizard

TAddItemsForm::TAddItemsForm(const QString &ACaption, QWidget *AParent) : QDialog(AParent)
{
    setObjectName(QStringLiteral("AddItemsForm"));
    setWindowTitle(ACaption);
    setWindowFlag(Qt::MSWindowsFixedSizeDialogHint);
    if (Global() && RoomsTable)
        setWindowIcon(QIcon(QPixmap::fromImage(Global()->iml16()->Image(RoomsTable->ImageIndex()))));

    FItemsTable = std::make_unique<TAIItemsTable>();
    FItemsTable->CreateIndependent(etoSmallDictionary);
    // The category and zone rows are bound to fields of this table, so it is given its one blank
    // record, made current, before they are built.
    FItemsTable->Append();
    FItemsTable->Post();
    FItemsTable->First();
    FAdditsTable = std::make_unique<TAIAdditsTable>();
    FAdditsTable->CreateIndependent(etoSmallDictionary);

    FWizard = new TWizard(this);
    FWizard->SetHeadHeight(64);
    FWizard->SetPagesWidth(580);
    FWizard->SetPagesHeight(380);
    if (Global())
        FWizard->SetHeadImage(Global()->iml40()->Image(0));
    TFont caption;
    caption.SetQFont(QApplication::font());
    caption.SetSize(14);
    FWizard->HeadCaptionFont().Assign(caption);
    TFont sub;
    sub.SetQFont(QApplication::font());
    FWizard->HeadSubCaptionFont().Assign(sub);
    wp1 = new TWizardPage(this, FWizard);
    wpItems = new TWizardPage(this, FWizard);
    wpAddits = new TWizardPage(this, FWizard);
    wpReady = new TWizardPage(this, FWizard);
    // The pages form a single chain. A page put between two others needs both links changed.
    wp1->SetNextPage(wpItems);
    wpItems->SetNextPage(wpAddits);
    wpAddits->SetNextPage(wpReady);
    FWizard->SetStartPage(wp1);
    const QString next = QStringLiteral("Для продолжения нажмите Далее.");

    wp1->SetPageKind(pkHalf);
    wp1->SetCaption(ACaption);
    wp1->SetNoteText(next);
    {
        QVBoxLayout *column = wp1->AddContentColumn();
        column->addWidget(AiText(wp1, QStringLiteral("Мастер поможет вам добавить сразу множество "
                                                     "позиций одной категории. Данные по добавленным "
                                                     "позициям можно будет изменить в дальнейшем.")));
        column->addStretch(1);
    }

    wpItems->SetCaption(RoomsTable ? RoomsTable->TableCaption() : QStringLiteral("Позиции"));
    wpItems->SetSubCaption(QStringLiteral("Выберите категорию и укажите наименования позиций."));
    wpItems->SetNoteText(next);
    {
        QVBoxLayout *column = wpItems->AddContentColumn();
        auto *pnItems = new QWidget(wpItems);
        column->addWidget(pnItems, 1);
        FBinds = std::make_unique<TBinds>();
        auto *layout = new QVBoxLayout(pnItems);
        layout->setContentsMargins(0, 0, 0, 0);
        FWrapper = new TWrapperDB(pnItems, FBinds.get());
        // Without the zone field FFilial remains null, which SetFilial and Finish both allow for.
        if (FItemsTable->Filial())
            FFilial = AddFieldAsRef(FWrapper, FItemsTable->Filial(), woWidthFull);
        FItemType = AddFieldAsRef(FWrapper, FItemsTable->ItemType(), woWidthFull);
        FItems = FWrapper->AddMemo(QStringLiteral("Наименования позиций, каждая с новой строки"),
                                   TWrapOptions(woWidthFull) | woHeightFull);
        // The memo starts with five sample names, numbered 1 to 5. They are ordinary content: if
        // the user leaves them, five rooms with these names are added.
        QStringList lines;
        for (int n = 1; n <= 5; ++n)
            lines << QStringLiteral("Апартамент ") + QString::number(n);
        FItems->SetLines(lines);
        FBinds->ShowValues(false);
        FWrapper->Render();
    }
    // The names are turned into rows on leaving this page, so the grid on the next one has them
    // ready.
    wpItems->OnBeforeNext = [this](TWizardPage *) { ItemsNext(); };

    wpAddits->SetCaption(QStringLiteral("Дополнительно"));
    wpAddits->SetSubCaption(QStringLiteral("При необходимости укажите дополнительные данные ниже."));
    wpAddits->SetNoteText(next);
    {
        QVBoxLayout *column = wpAddits->AddContentColumn();
        auto *lbAddits = AiText(wpAddits, QStringLiteral("Для позиций, места в которых бронируются "
                                                         "по отдельности, укажите число мест."));
        lbAddits->setVisible(false);
        column->addWidget(lbAddits);
        FAdditsTableGridSubForm = new TGridSubForm(wpAddits);
        column->addWidget(FAdditsTableGridSubForm, 1);
        // The grid is reduced to editing cells. Its add and delete buttons are hidden because the
        // rows are meant to match the names from the previous page one for one.
        FAdditsTableGridSubForm->Core().Initialize(
            FAdditsTable.get(),
            {gfoHideAddButton, gfoHideEditButton, gfoHideDeleteButton, gfoHideMoreCommandsButton,
             gfoHideShowMinorFieldsButton, gfoHideLoadArchivesButton, gfoHideSearchBox,
             gfoHideFastFilters, gfoHideHeaderFilters, gfoForceEditing, gfoColumnAutoWidth,
             gfoNoHorzLinesForGroupedSort, gfoNoMultiSelect});
    }
    wpAddits->OnShow = [this](TWizardPage *) { FAdditsTableGridSubForm->SetFormShowing(true); };
    // A value still being typed in a cell is posted before the page is left; otherwise Finish
    // would read the row without it.
    wpAddits->OnBeforeNext = [this](TWizardPage *) { FAdditsTableGridSubForm->Core().PostPending(); };

    wpReady->SetCaption(QStringLiteral("Готово"));
    {
        QVBoxLayout *column = wpReady->AddContentColumn();
        column->addWidget(AiText(wpReady, QStringLiteral("Вся необходимая информация собрана. Нажмите "
                                                         "Готово для добавления записей.")));
        column->addStretch(1);
    }
    // The rooms are written on leaving the last page, so the identifiers are stored in the form
    // before AddItemsFormExecute asks for them.
    wpReady->OnBeforeNext = [this](TWizardPage *) { Finish(); };
    FWizard->Loaded();
}

// The tables and binds are members and are destroyed right after this body, while child widgets
// are deleted only later, by the base class. Without the explicit deletes the grid and the rows
// would outlive what they refer to.
TAddItemsForm::~TAddItemsForm()
{
    // The grid and the rows go before the tables they show.
    delete FAdditsTableGridSubForm;
    delete FWrapper;
}

// Preselects the category through the bind of its row, so the user sees it and can still change
// it. An empty identifier clears the choice.
void TAddItemsForm::SetItemType(const TID &AID)
{
    if (TBind *bind = FItemType ? FBinds->Get(FItemType) : nullptr)
        bind->SetAsVariant(AID.isEmpty() ? TVariant() : TVariant(AID));
}

void TAddItemsForm::SetFilial(const TID &AID)
{
    if (TBind *bind = FFilial ? FBinds->Get(FFilial) : nullptr)
        bind->SetAsVariant(AID.isEmpty() ? TVariant() : TVariant(AID));
}

void TAddItemsForm::ItemsNext()
{
    TWaitCursor wait;
    // The names are checked first. If there are none the exception leaves before Fill, and the
    // rows of an earlier pass stay untouched.
    const QStringList names = AddItemsNames(FItems->Value());
    FAdditsTable->Fill(names);
    // The grid is filled again after the table, since its rows have just been replaced.
    FAdditsTableGridSubForm->Core().Fill(false);
    FAdditsTableGridSubForm->Core().SelectFirstRecord();
}

void TAddItemsForm::Finish()
{
    // Reads what the row shows at the moment. A missing row and a null value both become an empty
    // identifier, which AddItemsAppend takes as not chosen.
    const auto chosen = [this](TCustomWrap *AWrap) {
        TBind *bind = AWrap ? FBinds->Get(AWrap) : nullptr;
        const TVariant value = bind ? bind->AsVariant() : TVariant();
        return value.IsNull() ? TID() : TID(value.ToText());
    };
    FAddedItems = AddItemsAppend(Rooms(), FAdditsTable.get(), chosen(FItemType), chosen(FFilial));
}

bool AddItemsFormExecute(const QString &ACaption, TIDs &AAddedItems)
{
    LogInfo(QStringLiteral("AddItemsFormExecute"));
    // Cleared at the start, so a cancelled wizard leaves an empty list and not the caller's
    // earlier content.
    AAddedItems.clear();
    TAddItemsForm form(ACaption, QApplication::activeWindow());
    if (form.exec() != QDialog::Accepted)
        return false;
    // The identifiers are copied out here because the form is a local object and ends with this
    // function.
    AAddedItems = form.AddedItems();
    return true;
}
