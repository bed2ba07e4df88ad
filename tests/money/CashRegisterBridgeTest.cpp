// The fiscal register bridge on the built drivers: loading, binding and
// creating the driver, the stored settings passed and stored, the result
// checks, the failure states and the kind in force.
#include "CashRegisterFixture.h"

#include "base/formulas/cuVariant.h"

namespace
{

using CashRegisterBridge = CashRegisterTest;

// The shortest full life of the driver. Connect loads the library of the stored kind, creates the
// driver and passes the stored settings; Disconnect releases it all. A test that calls this after
// ClearFile finds one complete cycle in the receipt file.
void CrbConnectDisconnect()
{
    TCashRegister::Connect();
    TCashRegister::Disconnect();
}

TEST_F(CashRegisterBridge, AnActionLoadsCreatesConnectsAndReleasesTheDriver)
{
    TCashRegister::Connect();
    EXPECT_TRUE(TCashRegister::Loaded());
    TCashRegister::OpenSession();
    TCashRegister::PrintXReport();
    TCashRegister::PrintZReportAndCloseSession();
    TCashRegister::Disconnect();
    EXPECT_FALSE(TCashRegister::Loaded());
    // CallNames drops the arguments, so only the order is compared. The extra parentheses keep the
    // commas of the braced list from splitting the arguments of the macro.
    EXPECT_EQ(CallNames(), (QStringList{"CreateDriver", "Connect", "OpenSession", "PrintXReport",
                                        "PrintZReportAndCloseSession", "Disconnect",
                                        "FreeDriver"}));
    // The shift outlives the library: the next action finds it closed.
    ClearFile();
    TCashRegister::Connect();
    // CASH_REGISTER_ERROR gives an empty text when nothing is raised, so comparing with a message
    // checks both that the call raises and what it says.
    EXPECT_EQ(CASH_REGISTER_ERROR(TCashRegister::PrintZReportAndCloseSession()),
              QStringLiteral("Ошибка 5: Смена не открыта"));
    TCashRegister::Disconnect();
}

// The stored settings reach the driver only when there are any.
TEST_F(CashRegisterBridge, StoredSettingsArePassedOnlyWhenStored)
{
    // Each kind has its own library file name and SetUp links only kkmtTest, so every other kind
    // in the table needs a link before it can be loaded.
    UseDriver(kkmtShtrih, CashRegisterFullDriver());
    UseDriver(kkmtAtol10, CashRegisterFullDriver());
    struct Case {
        int Kind;
        QString ComNumber; // empty: not stored
        QString SettingsStr;
        QString Expected; // the settings call, empty: none
    } cases[] = {
        {kkmtShtrih, {}, {}, {}},
        {kkmtShtrih, QStringLiteral("-1"), {}, {}},
        {kkmtShtrih, QStringLiteral("4"), {}, QStringLiteral("SetSettings 4 0 1000")},
        {kkmtTest, {}, {}, {}},
        {kkmtTest, {}, QStringLiteral("Mode=1"), QStringLiteral("SetSettingsStr \"Mode=1\"")},
        {kkmtAtol10, {}, QStringLiteral("Mode=2"), QStringLiteral("SetSettingsStr \"Mode=2\"")},
        // The ATOL 8 kind keeps no settings in the program.
        {kkmtAtol8, QStringLiteral("4"), QStringLiteral("Mode=3"), {}},
    };
    UseDriver(kkmtAtol8, CashRegisterFullDriver());
    // The second row does store a ComNumber, but -1 counts as none and no settings call follows.
    // In the third row only the port 4 is stored, so the 0 and the 1000 in "SetSettings 4 0 1000"
    // are what an absent BaudRate and Timeout give.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Kind);
        ClearFile();
        // Empty fields of a row are not written, so the keys of the row before must go, or its
        // port 4 would still be passed. The kind lies in another section, CashRegisterSettings,
        // and is not touched by this.
        program->EraseSection(QStringLiteral("CashRegister"));
        SetKind(c.Kind);
        if (!c.ComNumber.isEmpty())
            program->WriteString(QStringLiteral("CashRegister"), QStringLiteral("ComNumber"),
                                 c.ComNumber);
        // The text is stored scrambled because the bridge unscrambles what it reads: the driver is
        // expected to get the plain "Mode=1".
        if (!c.SettingsStr.isEmpty())
            WriteLongIniString(*program, QStringLiteral("CashRegister"),
                               QStringLiteral("SettingsStr"),
                               ScrambleSettingValue(c.SettingsStr, CashRegisterSettingsScrambleKey));
        CrbConnectDisconnect();
        // The settings call belongs between CreateDriver and Connect, so that the driver has its
        // port or text before it connects. Whole lines are compared here, so the arguments count
        // too.
        QStringList expected{QStringLiteral("CreateDriver")};
        if (!c.Expected.isEmpty())
            expected << c.Expected;
        expected << QStringLiteral("Connect") << QStringLiteral("Disconnect")
                 << QStringLiteral("FreeDriver");
        EXPECT_EQ(Calls(), expected);
    }
}

TEST_F(CashRegisterBridge, AResultLeftUntouchedIsErrorMinusOne)
{
    SetDriverEnvironment(QStringLiteral("KeepResultCode=1"));
    // The driver reports neither a code nor a text here. The code shown is then -1, and the
    // message ends after the colon and its blank because there is no text to follow.
    EXPECT_EQ(CASH_REGISTER_ERROR(TCashRegister::Connect()), QStringLiteral("Ошибка -1: "));
}

TEST_F(CashRegisterBridge, AKindWithoutLibraryNamesNoFile)
{
    SetKind(4);
    // Kind 4 has no library file name, so the message stops where the name would stand.
    EXPECT_EQ(CASH_REGISTER_ERROR(TCashRegister::Connect()),
              QStringLiteral("Не удается загрузить библиотеку "));
    EXPECT_FALSE(TCashRegister::Loaded());
    // A device kind whose library is not installed names its file.
    SetKind(kkmtAtol8);
    // SetUp made no link for this kind, so the load fails. The message gives the bare file name
    // without the folder.
    EXPECT_EQ(CASH_REGISTER_ERROR(TCashRegister::Connect()),
              QStringLiteral("Не удается загрузить библиотеку libtellomar-kkm1.so"));
    EXPECT_FALSE(TCashRegister::Loaded());
}

TEST_F(CashRegisterBridge, ALibraryLackingRequiredExportsIsRefusedAndUnloaded)
{
    // The link keeps the name of the kind and leads to the incomplete build, which is why the
    // message below names libtellomar-kkm3.so. The text speaks of initialising, not of loading:
    // the file was opened, then turned down.
    UseDriver(kkmtTest, BuiltFile(TELLOMAR_KKM_INCOMPLETE));
    EXPECT_EQ(CASH_REGISTER_ERROR(TCashRegister::Connect()),
              QStringLiteral("Не удается инициализировать библиотеку libtellomar-kkm3.so"));
    EXPECT_FALSE(TCashRegister::Loaded());
    // A refused library is not kept as a driver failure, unlike a failed creation, whose message
    // answers every later call until the kind changes.
    EXPECT_TRUE(TCashRegister::DriverFailure().isEmpty());
}

TEST_F(CashRegisterBridge, ACreationFailureIsKeptUntilTheKindChanges)
{
    // The value reads as call, code and text: CreateDriver is to return -3 with "Порт занят", from
    // which the bridge builds "Ошибка -3: Порт занят".
    SetDriverEnvironment(QStringLiteral("Fail=CreateDriver:-3:Порт занят"));
    EXPECT_EQ(CASH_REGISTER_ERROR(TCashRegister::Connect()),
              QStringLiteral("Ошибка -3: Порт занят"));
    // The library stays loaded after a failed creation, while a library with missing exports is
    // unloaded at once.
    EXPECT_TRUE(TCashRegister::Loaded());
    const QString kept = QStringLiteral(
        "Не удается обратиться к драйверу устройства из-за ошибки:\nОшибка -3: Порт занят");
    // The driver is not created again, whatever asks for it.
    SetDriverEnvironment({});
    // The environment no longer asks for a failure, so a second creation would succeed. Getting
    // the kept text, which wraps the first message, shows that the answer comes from the
    // remembered state.
    EXPECT_EQ(CASH_REGISTER_ERROR(TCashRegister::Connect()), kept);
    QString version;
    EXPECT_EQ(CASH_REGISTER_ERROR(TCashRegister::GetDriverVersion(version)), kept);
    EXPECT_EQ(CASH_REGISTER_ERROR(TCashRegister::ShowPropertiesDialog()), kept);
    // Choosing the kind in force keeps the state and writes nothing.
    program->DeleteKey(QStringLiteral("CashRegisterSettings"), QStringLiteral("KKMType"));
    TCashRegister::SetKKMType(kkmtTest);
    // The key was deleted first because SetKind had already written it in SetUp; only with the key
    // gone can a needless write be seen.
    EXPECT_FALSE(program->ValueExists(QStringLiteral("CashRegisterSettings"),
                                      QStringLiteral("KKMType")));
    EXPECT_EQ(CASH_REGISTER_ERROR(TCashRegister::Connect()), kept);
    // Another kind releases the library without calling the failed driver.
    TCashRegister::SetKKMType(kkmtAtol10);
    EXPECT_FALSE(TCashRegister::Loaded());
    EXPECT_TRUE(TCashRegister::DriverFailure().isEmpty());
    EXPECT_EQ(program->ReadInteger(QStringLiteral("CashRegisterSettings"),
                                   QStringLiteral("KKMType"), -1),
              kkmtAtol10);
    // One CreateDriver is all that the attempts so far have left. FreeDriver is missing because it
    // is called only for a driver whose creation succeeded.
    EXPECT_EQ(CallNames(), QStringList{"CreateDriver"});
    TCashRegister::SetKKMType(kkmtTest);
    ClearFile();
    // The change of kind has cleared the failure, so going back to the first kind gives a normal
    // cycle with a new creation.
    CrbConnectDisconnect();
    EXPECT_EQ(CallNames(), (QStringList{"CreateDriver", "Connect", "Disconnect", "FreeDriver"}));
}

// A failing call leaves the library loaded; the next Connect reuses it.
TEST_F(CashRegisterBridge, AFailedConnectKeepsTheLibraryForTheNextOne)
{
    SetDriverEnvironment(QStringLiteral("Fail=Connect:2:Нет связи"));
    EXPECT_EQ(CASH_REGISTER_ERROR(TCashRegister::Connect()), QStringLiteral("Ошибка 2: Нет связи"));
    EXPECT_TRUE(TCashRegister::Loaded());
    EXPECT_TRUE(TCashRegister::DriverFailure().isEmpty());
    // Unlike a failed creation, a failed Connect is not remembered: the second attempt reaches the
    // driver again and brings the driver's own message, without the wrapping text. The two Connect
    // entries below confirm it.
    EXPECT_EQ(CASH_REGISTER_ERROR(TCashRegister::Connect()), QStringLiteral("Ошибка 2: Нет связи"));
    // Disconnect releases the library even when the driver refuses it.
    EXPECT_EQ(CASH_REGISTER_ERROR(TCashRegister::Disconnect()),
              QStringLiteral("Ошибка 2: Нет связи с кассовым аппаратом"));
    // Disconnect is passed on although no Connect succeeded, and FreeDriver still follows its
    // error. Otherwise a register that cannot be reached would keep its library loaded.
    EXPECT_EQ(CallNames(), (QStringList{"CreateDriver", "Connect", "Connect", "Disconnect",
                                        "FreeDriver"}));
    EXPECT_FALSE(TCashRegister::Loaded());
}

TEST_F(CashRegisterBridge, SettingsTextRoundTripsScrambledInPieces)
{
    // Long enough for three pieces once scrambled (four characters each).
    const QString settings = QStringLiteral("File=") + receiptFile +
                             QStringLiteral("\nNote=") + QString(1200, u'ж');
    WriteLongIniString(*program, QStringLiteral("CashRegister"), QStringLiteral("SettingsStr"),
                       ScrambleSettingValue(settings, CashRegisterSettingsScrambleKey));
    // The dialog needs no Connect before it. It creates the driver, hands over the stored text,
    // shows the window, and after a confirmation asks the text back, stores it and frees the
    // driver.
    ASSERT_TRUE(TCashRegister::ShowPropertiesDialog());
    EXPECT_FALSE(TCashRegister::Loaded());
    ASSERT_EQ(CallNames(), (QStringList{"CreateDriver", "SetSettingsStr", "ShowPropertiesDialog",
                                        "GetSettingsStr", "FreeDriver"}));
    // The driver records a line break inside an argument as a backslash and an n. Each call thus
    // stays on one line, which Calls relies on when it splits the file.
    EXPECT_EQ(Calls()[1], QStringLiteral("SetSettingsStr \"") +
                              QString(settings).replace(u'\n', QStringLiteral("\\n")) + u'"');
    // Stored again by the confirmation: scrambled, in pieces.
    QStringList keys;
    program->ReadSection(QStringLiteral("CashRegister"), keys);
    // The first piece has the plain key and the next ones are numbered from 2. Comparing the whole
    // section also shows that no port number and no surplus piece was written.
    EXPECT_EQ(keys, (QStringList{"SettingsStr", "SettingsStr2", "SettingsStr3"}));
    // "Note" is part of the plain text, so finding it in a piece would mean that the settings were
    // stored unscrambled.
    for (const QString &key : keys)
        EXPECT_FALSE(program->ReadString(QStringLiteral("CashRegister"), key, {})
                         .contains(QStringLiteral("Note")));
    EXPECT_EQ(UnscrambleSettingValue(ReadLongIniString(*program, QStringLiteral("CashRegister"),
                                                       QStringLiteral("SettingsStr"), {}),
                                     CashRegisterSettingsScrambleKey),
              settings);
}

TEST_F(CashRegisterBridge, ADeclinedPropertiesDialogStoresNothing)
{
    SetDriverEnvironment(QStringLiteral("Properties=0"));
    EXPECT_FALSE(TCashRegister::ShowPropertiesDialog());
    EXPECT_FALSE(TCashRegister::Loaded());
    // The section can be missing altogether because the settings file is new for each test and the
    // kind is stored in a different section.
    EXPECT_FALSE(program->SectionExists(QStringLiteral("CashRegister")));
    // GetSettingsStr is absent: after a refusal the driver is not even asked for its settings.
    EXPECT_EQ(CallNames(), (QStringList{"CreateDriver", "ShowPropertiesDialog", "FreeDriver"}));
}

TEST_F(CashRegisterBridge, ConfirmedShtrihSettingsAreStoredAsNumbers)
{
    UseDriver(kkmtShtrih, CashRegisterFullDriver());
    SetKind(kkmtShtrih);
    ASSERT_TRUE(TCashRegister::ShowPropertiesDialog());
    // The default of 0 differs from all three expected numbers, so a key that was not written
    // fails the check.
    EXPECT_EQ(program->ReadInteger(QStringLiteral("CashRegister"), QStringLiteral("ComNumber"), 0),
              1);
    EXPECT_EQ(program->ReadInteger(QStringLiteral("CashRegister"), QStringLiteral("BaudRate"), 0),
              6);
    EXPECT_EQ(program->ReadInteger(QStringLiteral("CashRegister"), QStringLiteral("Timeout"), 0),
              1000);
    // The next creation passes them back.
    ClearFile();
    CrbConnectDisconnect();
    // Index 1 is the call right after CreateDriver. Its arguments are the port, the baud rate and
    // the timeout as stored above: 1, 6 and 1000.
    EXPECT_EQ(Calls()[1], QStringLiteral("SetSettings 1 6 1000"));
}

TEST_F(CashRegisterBridge, DriverVersionWithAndWithoutTheExport)
{
    QString version;
    // The version can be asked for with no Connect before it: the call loads the library and, as
    // the check below shows, releases it again.
    EXPECT_TRUE(TCashRegister::GetDriverVersion(version));
    EXPECT_EQ(version, QStringLiteral("Виртуальный кассовый аппарат 1.0"));
    EXPECT_FALSE(TCashRegister::Loaded());
    UseDriver(kkmtTest, CashRegisterMinimalDriver());
    EXPECT_FALSE(TCashRegister::GetDriverVersion(version));
    // The variable still held the first driver's version, so an empty text shows that the call
    // clears it when the export is missing. That case returns false and raises nothing.
    EXPECT_TRUE(version.isEmpty());
    EXPECT_FALSE(TCashRegister::Loaded());
}

TEST_F(CashRegisterBridge, TheCashierIsTheEmployeesFullNameWithPrefixAndSuffix)
{
    CashRegisterDataBase db;
    const TID employee = db.AddEmployee(QStringLiteral("Иванова А."),
                                        QStringLiteral("Иванова Анна Петровна"),
                                        QStringLiteral("770123456789"));
    const TID noINN = db.AddEmployee(QStringLiteral("Петров"), QString(), QString());
    struct Case {
        TID Employee;
        QString Prefix, Suffix;
        QStringList Expected; // the calls between Connect and Disconnect
    } cases[] = {
        {employee,
         QStringLiteral("Кассир"),
         QStringLiteral("(смена 2)"),
         {QStringLiteral("SetParam 1021 \"Кассир Иванова Анна Петровна (смена 2)\""),
          QStringLiteral("SetParam 1203 \"770123456789\""), QStringLiteral("OperatorLogin")}},
        // No prefix and suffix: no blanks around; no full name: the name.
        {noINN, {}, {}, {QStringLiteral("SetParam 1021 \"Петров\""), QStringLiteral("OperatorLogin")}},
        // No employee, or one not found: no tags, still the login.
        {TID(), QStringLiteral("Кассир"), {}, {QStringLiteral("OperatorLogin")}},
        {QStringLiteral("unknown"), {}, {}, {QStringLiteral("OperatorLogin")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(qPrintable(c.Employee));
        ClearFile();
        // Both options are written for every row, empty ones too, so that "Кассир" from the first
        // row does not reach the second.
        SetOption(QStringLiteral("UserPrefix"), c.Prefix);
        SetOption(QStringLiteral("UserSuffix"), c.Suffix);
        TCashRegister::Connect();
        TCashRegister::OperatorLogin(c.Employee);
        TCashRegister::Disconnect();
        QStringList calls = Calls();
        // With only three calls the length below would be -1, which Qt takes as everything up to
        // the end, and the comparison would mislead.
        ASSERT_GE(calls.size(), 4);
        // Cuts off CreateDriver and Connect at the front and Disconnect and FreeDriver at the
        // back. The first row leaves seven calls, so three remain from index 2: the name tag, the
        // number tag and the login. The second row has no taxpayer number and therefore no tag
        // 1203.
        EXPECT_EQ(calls.mid(2, calls.size() - 4), c.Expected);
    }
    // A driver without the login sets nothing and logs nobody in.
    UseDriver(kkmtTest, CashRegisterMinimalDriver());
    ClearFile();
    TCashRegister::Connect();
    TCashRegister::OperatorLogin(employee);
    TCashRegister::Disconnect();
    // Connect and Disconnect are not in the list either: what this driver does not export is
    // passed over without an error.
    EXPECT_EQ(CallNames(), (QStringList{"CreateDriver", "FreeDriver"}));
}

TEST_F(CashRegisterBridge, TagValuesTravelAsTheirKind)
{
    TCashRegister::Connect();
    // The type of the variant decides how a value travels, not its content: this number of digits
    // only is still text and arrives in quotes, while the integer 5 arrives bare and an empty
    // variant as null.
    TCashRegister::SetParam(1008, TVariant(QStringLiteral("79001234567")));
    TCashRegister::SetParam(1001, TVariant(5));
    TCashRegister::SetParam(1002, TVariant());
    TCashRegister::Disconnect();
    EXPECT_EQ(Calls().mid(2, 3),
              (QStringList{"SetParam 1008 \"79001234567\"", "SetParam 1001 5", "SetParam 1002 null"}));
}

TEST_F(CashRegisterBridge, TheKindInForceChangesOnlyToAnotherKind)
{
    SetKind(kkmtAtol10);
    EXPECT_EQ(TCashRegister::GetKKMType(), kkmtAtol10);
    // Every load reads the stored kind again.
    SetKind(kkmtTest);
    TCashRegister::Connect();
    // Setting the kind already in force must not disturb a connected driver: the library stays
    // loaded and no call is added.
    TCashRegister::SetKKMType(kkmtTest);
    EXPECT_TRUE(TCashRegister::Loaded());
    EXPECT_EQ(CallNames(), (QStringList{"CreateDriver", "Connect"}));
    // Another kind frees the driver (it was created: its release is called).
    TCashRegister::SetKKMType(kkmtShtrih);
    EXPECT_FALSE(TCashRegister::Loaded());
    // A change of kind frees a connected driver without calling Disconnect first, so a caller who
    // wants the device disconnected has to do that before.
    EXPECT_EQ(CallNames(), (QStringList{"CreateDriver", "Connect", "FreeDriver"}));
    EXPECT_EQ(TCashRegister::GetKKMType(), kkmtShtrih);
}

} // namespace
