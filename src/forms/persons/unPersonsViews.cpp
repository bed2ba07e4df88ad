/*
 * Builds the sections that list clients and partners, and carries out their commands on the
 * selected records. When a view creates its nodes, it adds a grid item for its table and attaches
 * the commands that the rights, the active fields and the related tables allow at that moment. The
 * rights to print and to unite duplicates are declared in FillAccessItems under the same names
 * that CreateNodes asks the session for. Most command bodies are functions on a grid core, reached
 * through PvOnGrid, which finds the grid from the sender and catches errors.
 */
#include "forms/persons/unPersonsViews.h"

#include "base/values/cuLocalization.h"
#include "base/process/cuLog.h"
#include "base/values/cuMoneyText.h"
#include "base/process/cuProgress.h"
#include "base/process/cuSystemUtils.h"
#include "controls/images/umUniversalImage.h"
#include "engine/fields/unTlmBlobFields.h"
#include "controls/widgets/baPlatform.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/tables/unTlmUserSession.h"
#include "forms/grid/unGridCore.h"
#include "forms/grid/unGridSubForm.h"
#include "forms/messaging/unMessagingTaskForm.h"
#include "forms/persons/unPersonForms.h"
#include "forms/persons/unUnitePersonsForm.h"
#include "messaging/unEmail.h"
#include "messaging/unSMS.h"
#include "model/persons/unClientsTable.h"
#include "model/persons/unCustomPersonsTable.h"
#include "model/persons/unPartnersTable.h"
#include "model/rights/unAccessItems.h"
#include "orders/tables/unOrdersTable.h"
#include "shell/unGlobal.h"
#include "shell/unInputQueries.h"

#include <QBuffer>

namespace
{

constexpr int PvClientsOrder = 6000;
constexpr int PvPartnersOrder = 1100;
constexpr int PvSendSMSImage = 88;
constexpr int PvSendEmailImage = 89;
constexpr TLocalizedString sPvWarning{u"Warning", u"Внимание"};

TCustomExtPersonsTable *PvExtPersons(TTlmTable *ATable)
{
    return dynamic_cast<TCustomExtPersonsTable *>(ATable);
}

// Also false when the table is null or of another class. The conversion command is added only
// under this test, which is why PersonsConvertToCompany reads IsCompany without checking it.
bool PvCompaniesActive(TTlmTable *ATable)
{
    TCustomExtPersonsTable *persons = PvExtPersons(ATable);
    return persons && persons->IsCompany() && persons->IsCompany()->Active();
}

// Without a session there is nothing to restrict, so the answer is true.
bool PvHasReadItem(const QString &AItem)
{
    ITlmUserSession *session = TableUserSession();
    return !session || session->HasReadAccessItem(AItem);
}

// A command body on the grid of the sender, errors shown.
TNotifyEvent PvOnGrid(void (*AProc)(TGridCore &))
{
    // The grid is looked up at each click, so the command keeps no grid pointer that could go
    // stale; a sender that leads to no grid is ignored. AProc is a plain function pointer, so a
    // lambda passed here cannot capture anything.
    return [AProc](QObject *ASender) {
        try {
            if (TGridSubForm *grid = GridSubFormFromSender(ASender))
                AProc(grid->Core());
        } catch (...) {
            ApplicationHandleException();
        }
    };
}

// The table comes first: a null or inactive one gives false even without a session, while an
// active one without a session gives true.
bool PvMayWrite(TTlmTable *ATable)
{
    if (!ATable || !ATable->Active())
        return false;
    ITlmUserSession *session = TableUserSession();
    return !session || session->HasWriteAccess(ATable);
}

// "Отправить сообщение" and "Отправить e-mail" where their channel's tasks
// may be written; AWhom ends the hints ("клиентам").
void PvAddSendButtons(TViewItem *AItem, const QString &AWhom)
{
    // Each channel is tested by its own tasks table, so either command can be there without the
    // other. The test is made while the section is built, not at the click.
    if (PvMayWrite(SMSTasksTable))
        AItem->AddCommand(QStringLiteral("Отправить сообщение"),
                          QStringLiteral("Отправить сообщение выбранным %1...").arg(AWhom),
                          PvSendSMSImage,
                          PvOnGrid([](TGridCore &AGrid) { PersonsSendMessage(AGrid, false); }),
                          cpAfterMore, coNeedAnySelected);
    if (PvMayWrite(EmailTasksTable))
        AItem->AddCommand(QStringLiteral("Отправить e-mail"),
                          QStringLiteral("Отправить электронное письмо выбранным %1...").arg(AWhom),
                          PvSendEmailImage,
                          PvOnGrid([](TGridCore &AGrid) { PersonsSendMessage(AGrid, true); }),
                          cpAfterMore, coNeedAnySelected);
}

void PvAddCompanyButton(TViewItem *AItem, TTlmTable *ATable, bool AClients)
{
    // The table is captured as a pointer and must live as long as the command does. The parameters
    // are made anew at each click, and true in either call opens the card for a company.
    AItem->AddCommand(
        QStringLiteral("Организация"), QStringLiteral("Добавить юридическое лицо или ИП..."), 57,
        [ATable, AClients](QObject *) {
            try {
                TAddFormParams params(ATable);
                if (AClients)
                    ClientFormExecuteAddEx(params, true, {}, {}, {});
                else
                    PartnerFormExecuteAddEx(params, true, {});
            } catch (...) {
                ApplicationHandleException();
            }
        },
        cpAfterAdd, coNeedWriteAccess);
}

} // namespace

// ---- commands

void PersonsConvertToCompany(TGridCore &AGrid)
{
    TCustomExtPersonsTable *persons = PvExtPersons(AGrid.Table());
    if (!persons)
        return;
    const TIDs ids = AGrid.SelectedIDs();
    if (ids.isEmpty())
        return;
    const QString question =
        QStringLiteral("Действительно преобразовать выделенные записи (%1) в организации?\r\n\r\n"
                       "Обратное преобразование сделать нельзя.")
            .arg(IntToGroupedStr(ids.size()));
    // Any answer other than Yes, closing the box included, leaves the records as they are.
    if (ShowMessageBox(question, LoadLocalizedString(sPvWarning), MB_YESNO | MB_ICONQUESTION) !=
        IDYES)
        return;
    // Records that are companies already are passed over, so a mixed selection is accepted: with 5
    // selected and 2 of them companies, 3 are converted.
    persons->ForEach(ids, [persons] {
        if (!persons->IsCompany()->Value())
            persons->ConvertCurrentToCompany();
    });
    AGrid.SetSelectedIDs(ids);
}

// Gives the JPEG bytes of a smaller copy, or an empty result that means "keep the stored image".
// Empty stands for no image, an unreadable one, a size that needs no fitting, and a copy that
// saves nothing. A caller has to test for it before writing, or it would wipe the image.
QByteArray PersonsReducedImage(const QByteArray &AStored, int AMaxWidth, int AMaxHeight)
{
    if (AStored.isEmpty())
        return {};
    TUniversalImage image;
    try {
        QBuffer source;
        source.setData(AStored);
        source.open(QIODevice::ReadOnly);
        image.LoadFromStream(source);
    } catch (const std::exception &E) {
        // An unreadable image is logged and treated as one to keep, so that a single bad record
        // does not end a run over many.
        LogException(E);
        return {};
    }
    if (image.IsEmpty())
        return {};
    int width = image.Width();
    int height = image.Height();
    // The width and height are changed in place. An image of 1600 by 1200 with limits of 800 by
    // 800 comes out as 800 by 600.
    if (!FitSizeProportionally(width, height, AMaxWidth, AMaxHeight))
        return {};
    TUniversalImage reduced;
    // The proportions are settled already, so the scaling may ignore them. qMax keeps at least one
    // pixel for very narrow images, whose short side could otherwise come down to 0.
    reduced.AddImage() = image.Image()->scaled(qMax(1, width), qMax(1, height),
                                               Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QBuffer jpeg;
    jpeg.open(QIODevice::WriteOnly);
    reduced.SaveAsJpeg(jpeg);
    // Encoding again can make a well-packed image larger. With 40000 bytes stored and 41000 in the
    // copy the original is kept, and so it is when the sizes are equal.
    if (jpeg.data().size() >= AStored.size())
        return {};
    return jpeg.data();
}

void ClientsImageReduceSize(TGridCore &AGrid)
{
    auto *clients = dynamic_cast<TCustomPersonsTable *>(AGrid.Table());
    if (!clients || !clients->Image())
        return;
    const TIDs ids = AGrid.SelectedIDs();
    // The questions start from the field's own limits and accept nothing below 1. Cancelling
    // either one ends the command before any record is touched.
    int maxWidth = clients->Image()->ImageMaxWidth();
    int maxHeight = clients->Image()->ImageMaxHeight();
    const QString caption = QStringLiteral("Уменьшение размера изображений");
    const int minimum = 1;
    if (!IntegerInputQuery(caption, QStringLiteral("Максимальная ширина"), maxWidth, &minimum) ||
        !IntegerInputQuery(caption, QStringLiteral("Максимальная высота"), maxHeight, &minimum))
        return;
    LogInfo(QStringLiteral("ClientsImageReduceSize %1 %2").arg(maxWidth).arg(maxHeight));
    qint64 delta = 0;
    int reducedCount = 0;
    int visited = 0;
    TProgress::Show(caption, poAllowCancel);
    // The progress window has to go on both ways out: the handler below hides it and throws the
    // error on, so that PvOnGrid can show it.
    try {
        bool stop = false;
        clients->ForEach(ids, [&] {
            // After a cancel the remaining records are still visited, but each pass returns at
            // once. Images reduced before the cancel stay reduced.
            if (stop)
                return;
            TProgress::SetProgress(visited++, int(ids.size()));
            if (!TProgress::Ping()) {
                stop = true;
                return;
            }
            const QByteArray stored = clients->Image()->AsStream();
            const QByteArray reduced = PersonsReducedImage(stored, maxWidth, maxHeight);
            if (reduced.isEmpty())
                return;
            // The difference is always above zero here, because PersonsReducedImage returns only
            // copies smaller than the original: 500000 bytes reduced to 120000 add 380000.
            delta += stored.size() - reduced.size();
            ++reducedCount;
            clients->Edit();
            clients->Image()->SetAsStream(reduced);
            clients->Post();
        });
    } catch (...) {
        TProgress::Hide();
        throw;
    }
    TProgress::Hide();
    AGrid.SetSelectedIDs(ids);
    MessageBoxHint(QStringLiteral("Обработано записей: %1, уменьшено изображений: %2, "
                                  "освобождено: %3")
                       .arg(IntToGroupedStr(ids.size()), IntToGroupedStr(reducedCount),
                            FileSizeToText(delta)));
}

void PersonsSendMessage(TGridCore &AGrid, bool AEmail)
{
    const TIDs ids = AGrid.SelectedIDs();
    if (ids.isEmpty())
        return;
    TMessagingTaskAddData data;
    // The IDs do not tell which table they come from, so the grid's table decides: those from
    // PartnersTable go in as partners, those from any other table as clients.
    if (AGrid.Table() == PartnersTable)
        data.Partners = ids;
    else
        data.Clients = ids;
    MessagingTaskAddAskingTemplate(AEmail, data);
}

void ClientsCalcOrderStates(TGridCore &AGrid)
{
    auto *clients = dynamic_cast<TClientsTable *>(AGrid.Table());
    if (!clients)
        return;
    // No IDs are passed: the command works on the table as a whole, not on the selection.
    clients->CalcOrderStates();
    const TGridActionState &minor = AGrid.Action(gaShowMinorFields);
    // The minor fields are turned on only where the action is offered and not yet checked, so that
    // fields already shown are not switched off.
    if (minor.Visible && minor.Enabled && !minor.Checked)
        AGrid.ExecuteAction(gaShowMinorFields);
}

// ---- the clients

void TClientsView::FillAccessItems(TAccessItems &AItems)
{
    TView::FillAccessItems(AItems);
    if (!ClientsTable)
        return;
    TAccessItem *item = AItems.Add(ClientsTable, nullptr, nullptr, aioCanRestrictByRecordDate);
    // Without the table's own item the features below would have no owner, so none are added.
    if (!item)
        return;
    const int image = ClientsTable->ImageIndex();
    // Write decides between a write and a read feature. The names are keys: CreateNodes asks the
    // session for Clients.Print and Clients.Unite, so a name changed here has to be changed there
    // too.
    const struct {
        bool Write;
        const char16_t *Name;
        const char16_t *Caption;
    } features[] = {
        {true, u"Clients.Contact", u"Изменение контактных данных"},
        {true, u"Clients.Birthday", u"Изменение даты рождения"},
        {true, u"Clients.Notes", u"Изменение комментария"},
        {false, u"Clients.Print", u"Печать или экспорт таблицы"},
        {true, u"Clients.Unite", u"Объединение дубликатов"},
    };
    for (const auto &f : features) {
        const QString name = QString::fromUtf16(f.Name);
        const QString caption = QString::fromUtf16(f.Caption);
        TAccessItem *feature = f.Write ? AItems.AddWriteFeature(name, caption, image)
                                       : AItems.AddReadFeature(name, caption, image);
        feature->SetOwner(item);
    }
}

void TClientsView::CreateNodes()
{
    TView::CreateNodes();
    if (!ClientsTable || !ClientsTable->Active())
        return;
    TViewCell *cell = Container()->Columns(1)->AddCell();
    TGridFormOptions options;
    // Lacking this right does not take the list away; the grid is still added, with printing
    // disabled.
    if (!PvHasReadItem(QStringLiteral("Clients.Print")))
        options.Include(gfoDisablePrint);
    TViewItem *item = cell->Add(ClientsTable, options);
    if (PvCompaniesActive(ClientsTable))
        PvAddCompanyButton(item, ClientsTable, true);
    PvAddSendButtons(item, QStringLiteral("клиентам"));
    ITlmUserSession *session = TableUserSession();
    // The order states are worked out from orders, so the command is offered only to those who may
    // read them.
    if (OrdersTable && (!session || session->HasReadAccess(OrdersTable)))
        item->AddMenuItemCommand(QStringLiteral("Рассчитать статусы заказов"), -1,
                                 PvOnGrid(&ClientsCalcOrderStates));
    {
        TCommandOptions unite(coNeedWriteAccess);
        // Without the right to unite, the command stays in the menu but disabled. It needs no
        // selection, as the form is given the whole clients table.
        if (session && !session->HasWriteAccessItem(QStringLiteral("Clients.Unite")))
            unite |= coDisabled;
        item->AddMenuItemCommand(QStringLiteral("Объединить дубликаты..."), -1,
                                 [](QObject *) {
                                     try {
                                         // This command works on the global table and not on a
                                         // grid, so it does not go through PvOnGrid and needs its
                                         // own error handling.
                                         if (auto *clients =
                                                 dynamic_cast<TCustomPersonsTable *>(ClientsTable))
                                             UnitePersonsFormExecute(clients);
                                     } catch (...) {
                                         ApplicationHandleException();
                                     }
                                 },
                                 unite);
    }
    if (PvCompaniesActive(ClientsTable))
        item->AddMenuItemCommand(QStringLiteral("Преобразовать в организацию..."), -1,
                                 PvOnGrid(&PersonsConvertToCompany),
                                 TCommandOptions(coNeedAnySelected) | coNeedWriteAccess);
    item->AddMenuItemCommand(QStringLiteral("Уменьшить размер изображений..."), -1,
                             PvOnGrid(&ClientsImageReduceSize),
                             TCommandOptions(coNeedAnySelected) | coNeedWriteAccess);
    // The item is added as a node last, when it has all its commands.
    AddNode(item);
}

// ---- the partners

void TPartnersView::FillAccessItems(TAccessItems &AItems)
{
    TView::FillAccessItems(AItems);
    if (!PartnersTable)
        return;
    TAccessItem *item = AItems.Add(PartnersTable);
    if (!item)
        return;
    // The name must match the one CreateNodes below asks for; partners have this single feature
    // besides the rights on the table itself.
    AItems
        .AddReadFeature(QStringLiteral("Partners.Print"),
                        QStringLiteral("Печать или экспорт таблицы"), PartnersTable->ImageIndex())
        ->SetOwner(item);
}

// Follows the clients' section with fewer commands: there are no order states, no uniting of
// duplicates and no image reduction. An inactive table adds no cell at all.
void TPartnersView::CreateNodes()
{
    TView::CreateNodes();
    if (!PartnersTable || !PartnersTable->Active())
        return;
    TViewCell *cell = Container()->Columns(2)->AddCell();
    TGridFormOptions options;
    if (!PvHasReadItem(QStringLiteral("Partners.Print")))
        options.Include(gfoDisablePrint);
    TViewItem *item = cell->Add(PartnersTable, options);
    if (PvCompaniesActive(PartnersTable))
        PvAddCompanyButton(item, PartnersTable, false);
    PvAddSendButtons(item, QStringLiteral("партнерам"));
    if (PvCompaniesActive(PartnersTable))
        item->AddMenuItemCommand(QStringLiteral("Преобразовать в организацию..."), -1,
                                 PvOnGrid(&PersonsConvertToCompany),
                                 TCommandOptions(coNeedAnySelected) | coNeedWriteAccess);
    AddNode(item);
}

void RegisterPersonsViews()
{
    // The order numbers place the two sections among the registered views.
    RegisterView(PvClientsOrder, ViewClassOf<TClientsView>());
    RegisterView(PvPartnersOrder, ViewClassOf<TPartnersView>());
}
