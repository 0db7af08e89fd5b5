#include "models/countryinfolistmodel.h"

#include "accountscontroller.h"

#include <QHash>
#include <QIcon>
#include <QImage>
#include <QString>

// Resources of a library must be registered by name, at global scope.
static void initFlagResources()
{
    Q_INIT_RESOURCE(nuvv_core_flags);
}

namespace {

constexpr int largeFlagKind = 1;

// Rendered flags keyed "<code>_<kind>", shared by the whole program.
QHash<QString, QImage>& flagCache()
{
    static QHash<QString, QImage> cache;
    return cache;
}

QPixmap globePixmap(const QSize& size)
{
    static const bool resourcesReady = (initFlagResources(), true);
    Q_UNUSED(resourcesReady)
    return QIcon(QStringLiteral("qrc:/nuvv_core/backend/resources/global_40x30.svg")).pixmap(size);
}

} // namespace

CountryInfoListModel::CountryInfoListModel(AccountsController* accounts, QObject* parent)
    : QStandardItemModel(parent)
    , m_accounts(accounts)
{
}

CountryInfoListModel::~CountryInfoListModel() = default;

QPixmap CountryInfoListModel::flagPixmap(const QString& code, int kind)
{
    const auto cached = flagCache().constFind(QStringLiteral("%0_%1").arg(code, QString::number(kind)));
    if (cached != flagCache().constEnd())
        return QPixmap::fromImage(cached.value());
    static const QPixmap smallGlobe = globePixmap(flagSize(0));
    static const QPixmap largeGlobe = globePixmap(flagSize(largeFlagKind));
    return kind != 0 ? largeGlobe : smallGlobe;
}

QSize CountryInfoListModel::flagSize(int kind)
{
    return kind == largeFlagKind ? QSize(40, 30) : QSize(16, 12);
}
