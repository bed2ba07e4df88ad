/*
 * Offers the right to use the QR-code scanner in the rights list while its module is enabled, and
 * registers the module's description together with the view.
 */
#include "backoffice/users/unQRCodeScannerView.h"

#include "engine/storage/unTlmCustomDataBase.h"
#include "model/rights/unAccessItems.h"
#include "model/rights/unUsersTable.h"
#include "model/settings/unModuleDescriptors.h"

namespace
{

constexpr int kQrImage = 98;

// Asks the database of the users table first and falls back to the active one. With no database at
// all the module counts as off, so the right is not offered.
bool QrModuleOn()
{
    TTlmCustomDataBase *db = UsersTable ? UsersTable->DataBase() : nullptr;
    if (!db)
        db = ActiveDataBase();
    return db && db->EnabledModules().contains(ModuleQRCodeScanner);
}

} // namespace

void TQRCodeScannerView::FillAccessItems(TAccessItems &AItems)
{
    TView::FillAccessItems(AItems);
    if (QrModuleOn())
        AItems.AddReadFeature(QStringLiteral("QRCodeScanner"), QStringLiteral("Сканер QR-кода"), kQrImage);
}

void RegisterQRCodeScannerView()
{
    static bool registered = false;
    // The flag keeps a repeated call from adding the module's description a second time.
    if (!registered) {
        registered = true;
        ModuleDescriptors().Add(0, ModuleQRCodeScanner, 542, kQrImage, QStringLiteral("Сканер QR-кода"),
                                QStringLiteral("Быстрый поиск заказа, сканируя QR-код в мобильном "
                                               "приложении Tellomar."),
                                QString(), {});
    }
    RegisterView(7900, ViewClassOf<TQRCodeScannerView>());
}
