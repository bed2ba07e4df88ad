// Screenshots of the record dialogs of the engine: the field registry, the
// user-data field and scheme dialogs, a user-data tab and the history tab.
// Saved as PNG to the folder named by TELLOMAR_SCREENSHOT_DIR
// (scripts/screenshots.sh runs this under Xvfb at scale 1 and 2), else to a
// temporary folder; the paths are printed.
#include "../common/Screenshots.h"
#include "../model/SettingsFixture.h"
#include "../model/TestUserSession.h"
#include "../shell/ShellFixture.h"
#include "LogFormsFixture.h"
#include "forms/binds/unBinds.h"
#include "forms/grid/unGridSubForm.h"
#include "forms/records/unHistorySubForm.h"
#include "forms/records/unTunedFieldsForm.h"
#include "forms/records/unUserDataFieldForm.h"
#include "forms/records/unUserDataFieldsSchemeForm.h"
#include "forms/records/unUserDataFieldsSubForm.h"
#include "model/settings/unGeneralValues.h"
#include "model/settings/unRoomsTables.h"
#include "model/settings/unTunedTables.h"

#include <gtest/gtest.h>

namespace
{

class FormsScreenshotsRecords : public ::testing::Test
{
protected:
    void Save(QWidget *AWindow, const QString &AName)
    {
        SaveScreenshot(AWindow, AName, m_temp.path());
    }
    GlobalFixture m_global;
    TestFolder m_temp;
};

// Rooms with a scheme of two tabs and four cells.
struct RecordsShotsDataBase : ModelDataBase {
    TTlmUserDataFieldsMeta Meta;
    RecordsShotsDataBase()
    {
        RegisterGeneralSettingsTables();
        RegisterTunedTables();
        RegisterRoomsTables();
        Make({&GeneralValuesTable, &RoomsTable}, {});
        Meta.Tabs = {TTlmUserDataFieldMetaTab{QStringLiteral("Дополнительно"), QStringLiteral("0")},
                     TTlmUserDataFieldMetaTab{QStringLiteral("Техника"), QStringLiteral("1")}};
        const struct {
            int Cell;
            const char *Caption;
            int Kind;
            int Tab;
        } cells[] = {{0, "Вид из окна", udkText, 0},
                     {1, "Балкон", udkBoolean, 0},
                     {2, "Последний ремонт", udkDate, 0},
                     {3, "Заметки горничной", udkMemo, 0},
                     {4, "Модель кондиционера", udkText, 1}};
        for (const auto &c : cells) {
            UserDataFieldApply(Meta, -1,
                               {c.Cell, QString::fromUtf8(c.Caption), c.Kind,
                                c.Cell == 0 ? QStringList{"Море", "Горы", "Двор"} : QStringList()});
            Meta.Items[size_t(c.Cell)].TabIndex = c.Tab;
            Meta.Items[size_t(c.Cell)].SortWeight = QString::number(c.Cell);
        }
        StoreUserDataScheme(Rooms(), Meta);
        Rooms()->UpdateUserDataFieldsMeta();
    }
};

} // namespace

TEST_F(FormsScreenshotsRecords, FieldRegistry)
{
    RecordsShotsDataBase db;
    TestUserSession session; // an administrator: the commands are enabled
    TTunedFieldsForm form;
    form.Initialize(QStringLiteral("Реестр полей"), QString(), Rooms(), false);
    Save(&form, QStringLiteral("field-registry"));
    TTunedFieldsForm select;
    select.Initialize(QStringLiteral("Добавление полей"),
                      QStringLiteral("Выберите для добавления существующие поля или создайте новые."),
                      Rooms(), true);
    Save(&select, QStringLiteral("field-registry-select"));
}

TEST_F(FormsScreenshotsRecords, UserDataDialogs)
{
    RecordsShotsDataBase db;
    TUserDataFieldForm field(QStringLiteral("Поле, хранящее пользовательские данные"), false,
                             db.Meta, 0);
    Save(field.Form(), QStringLiteral("user-data-field"));
    TUserDataFieldForm added(QStringLiteral("Добавление поля для хранения пользовательских данных"),
                             true, db.Meta, UserDataLowestFreeCell(db.Meta));
    Save(added.Form(), QStringLiteral("user-data-field-new"));
    TUserDataFieldsSchemeForm scheme(QStringLiteral("Настройка пользовательских полей"), db.Meta);
    Save(scheme.Form(), QStringLiteral("user-data-scheme"));

    QWidget window;
    window.resize(520, 330);
    TBinds binds;
    auto *tab = new TUserDataFieldsSubForm(&window);
    tab->resize(window.size());
    tab->Init(&binds, Rooms()->UserDataFields(), 0, db.Meta);
    Save(&window, QStringLiteral("user-data-tab"));
}

TEST_F(FormsScreenshotsRecords, HistoryTab)
{
    LogFormsDataBase db;
    TestUserSession session; // with the undo rights
    const TID anna = db.AddGuest(QStringLiteral("Анна Смирнова"));
    EditRecord(db.Guests, anna, [&] { db.Guests->Phone->SetValue("+7 900 123-45-67"); });
    EditRecord(db.Guests, anna, [&] { db.Guests->Phone->SetValue("+7 900 765-43-21"); });
    QWidget window;
    window.resize(640, 300);
    auto *history = new THistorySubForm(&window);
    history->resize(window.size());
    history->Initialize(db.Guests, {anna});
    history->SetFormShowing(true);
    history->FillNow();
    Save(&window, QStringLiteral("history-tab"));
    history->SetFormShowing(false);
}
