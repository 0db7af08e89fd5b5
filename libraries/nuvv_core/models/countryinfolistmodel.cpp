/*
 * Builds a sorted list of countries with their flags on a worker thread and serves it to views
 * together with call rates and dial codes. A rebuild copies the controller's countries and the
 * screen ratio on the calling thread, lets the worker sort rows and render flags into a
 * CountryBuild, then swaps rows and flag cache within one model reset. Flags missing from that
 * cache are rendered on request, with a globe as the last resort. The constructor starts no build,
 * so rows stay empty until the countries change or rebuildCountries is called.
 */
#include "models/countryinfolistmodel.h"

#include "accountscontroller.h"
#include "backend/callrateinfo.h"
#include "backend/countrynames.h"
#include "models/newestbuild.h"
#include "util/formatting.h"

#include <QGuiApplication>
#include <QHash>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QString>
#include <QSvgRenderer>

#include <algorithm>
#include <cmath>

// Resources of a library must be registered by name, at global scope.
static void initFlagResources()
{
    Q_INIT_RESOURCE(nuvv_core_flags);
}

namespace {

constexpr int largeFlagKind = 1;

// Carries a finished build from the worker to the model. Flags travel as QImage because QPixmap
// belongs to the GUI thread; flagPixmap converts them.
struct CountryBuild
{
    QHash<QString, QImage> images;
    QVector<Backend::CountryInfo> countries;
};

// Rendered flags keyed "<code>_<kind>", shared by the whole program.
QHash<QString, QImage>& flagCache()
{
    // No lock guards this map, so the worker returns its images rather than writing them here.
    static QHash<QString, QImage> cache;
    return cache;
}

std::function<void()>& countryBuildHook()
{
    static std::function<void()> hook;
    return hook;
}

void ensureFlagResources()
{
    // The static's initializer runs once even when the worker and the GUI thread arrive together.
    static const bool ready = (initFlagResources(), true);
    Q_UNUSED(ready)
}

QString flagKey(const QString& code, int kind)
{
    // The code keeps its case here, while flagResource lowers it: "DE" with kind 1 gives the key
    // "DE_1" but the file "de.svg".
    return QStringLiteral("%0_%1").arg(code, QString::number(kind));
}

QString flagResource(const QString& code)
{
    return QStringLiteral(":/nuvv_core/backend/resources/flags-svg/%0.svg").arg(code.toLower());
}

QPixmap globePixmap(const QSize& size)
{
    ensureFlagResources();
    return QIcon(QStringLiteral(":/nuvv_core/backend/resources/global_40x30.svg")).pixmap(size);
}

QImage renderFlag(QSvgRenderer& renderer, int kind, qreal ratio)
{
    const QSize size = CountryInfoListModel::flagSize(kind);
    // At ratio 2 a large flag of 40 x 30 gets 80 x 60 real pixels.
    QImage image(qRound(size.width() * ratio), qRound(size.height() * ratio), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    renderer.render(&painter, QRectF(image.rect()));
    painter.end();
    // Set only after painting: the drawing above counts in real pixels, and an earlier ratio would
    // make the painter scale it a second time.
    image.setDevicePixelRatio(ratio);
    return image;
}

CountryBuild buildCountryData(const QHash<QString, Backend::CountryInfo>& countries, qreal ratio)
{
    if (countryBuildHook())
        countryBuildHook()();
    CountryBuild result;
    result.countries.reserve(countries.size());
    QStringList codes;
    codes.reserve(countries.size());
    for (auto it = countries.cbegin(); it != countries.cend(); ++it) {
        codes.append(it.key());
        result.countries.append(it.value());
    }
    std::sort(result.countries.begin(), result.countries.end(),
              [](const Backend::CountryInfo& a, const Backend::CountryInfo& b) {
                  return a.translatedName() < b.translatedName();
              });
    ensureFlagResources();
    QSvgRenderer renderer;
    for (const QString& code : qAsConst(codes)) {
        // A code without a loadable picture gets no cache entry, but its country still keeps its
        // row.
        if (code.isEmpty() || !renderer.load(flagResource(code)))
            continue;
        result.images.insert(flagKey(code, 0), renderFlag(renderer, 0, ratio));
        result.images.insert(flagKey(code, largeFlagKind), renderFlag(renderer, largeFlagKind, ratio));
    }
    return result;
}

} // namespace

CountryInfoListModel::CountryInfoListModel(AccountsController* accounts, QObject* parent)
    : QAbstractListModel(parent)
    , m_accounts(accounts)
{
    setObjectName(QStringLiteral("CountryInfoListModel"));
    if (!accounts)
        return;
    connect(accounts, &AccountsController::countriesInfoChanged, this, &CountryInfoListModel::rebuildCountries);
    // An empty role list tells views that every role may have changed.
    connect(accounts, &AccountsController::callRatesInfoChanged, this, [this] { announceAllRows({}); });
}

CountryInfoListModel::~CountryInfoListModel() = default;

int CountryInfoListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_rows.size();
}

QVariant CountryInfoListModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Backend::CountryInfo& country = m_rows.at(index.row());
    const Backend::CallRateInfo rates = m_accounts ? m_accounts->callRateInfo(country.code()) : Backend::CallRateInfo();
    switch (role) {
    case Qt::DisplayRole:
        return country.translatedName();
    case Qt::DecorationRole:
    case LargeFlagRole:
        return flagPixmap(country.code(), largeFlagKind);
    case SmallFlagRole:
        return flagPixmap(country.code(), 0);
    case RateTextRole: {
        const double value = rates.firstRate().value;
        // A rate of practically zero counts as no rate and gives an empty text instead of "from
        // 0".
        return std::abs(value) <= 1e-12 ? QString() : tr("from %0").arg(Util::formatCallRate(value));
    }
    case HasRatesRole:
        // True only if the rate info found names this very country; the default info used without
        // a controller goes through the same test.
        return rates.country() == country.code();
    case CodeRole:
        return country.code();
    case DialCodeRole:
        return QStringLiteral("+%1").arg(country.parentPrefix());
    default:
        return {};
    }
}

QModelIndexList CountryInfoListModel::match(const QModelIndex& start, int role, const QVariant& value, int hits,
                                            Qt::MatchFlags flags) const
{
    if (value.isValid() && !value.isNull()) {
        const QModelIndexList found = QAbstractListModel::match(start, role, value, hits, flags);
        if (!found.isEmpty())
            return found;
    }
    return {index(0, 0)};
}

void CountryInfoListModel::setPrefixVisible(bool visible)
{
    if (m_prefixVisible == visible)
        return;
    m_prefixVisible = visible;
    // The data stay the same, but the signal makes views draw their rows again.
    announceAllRows({DialCodeRole});
}

void CountryInfoListModel::rebuildCountries()
{
    if (!m_accounts)
        return;
    const QHash<QString, Backend::CountryInfo> countries = m_accounts->countries();
    // Read here and handed over by value, so the worker touches neither the application object nor
    // the controller.
    const qreal ratio = qGuiApp->devicePixelRatio();
    runNewestBuild<CountryBuild>(
        this, m_buildGeneration, [countries, ratio] { return buildCountryData(countries, ratio); },
        [this](const CountryBuild& build) {
            beginResetModel();
            m_rows = build.countries;
            // Replaces the whole cache, including flags flagPixmap added; those are rendered again
            // when next asked for.
            flagCache() = build.images;
            endResetModel();
        });
}

QPixmap CountryInfoListModel::flagPixmap(const QString& code, int kind)
{
    const QString key = flagKey(code, kind);
    auto cached = flagCache().constFind(key);
    // Earnings and contacts name countries the service's list may lack: any code of the
    // country table gets its flag.
    if (cached == flagCache().constEnd() && (kind == 0 || kind == largeFlagKind)
        && Backend::CountryNames::table().contains(code)) {
        ensureFlagResources();
        QSvgRenderer renderer;
        if (renderer.load(flagResource(code)))
            cached = flagCache().insert(key, renderFlag(renderer, kind, qGuiApp->devicePixelRatio()));
    }
    if (cached != flagCache().constEnd())
        return QPixmap::fromImage(cached.value());
    // Made at the first miss and kept, since a pixmap needs the running GUI application.
    static const QPixmap smallGlobe = globePixmap(flagSize(0));
    static const QPixmap largeGlobe = globePixmap(flagSize(largeFlagKind));
    return kind != 0 ? largeGlobe : smallGlobe;
}

QSize CountryInfoListModel::flagSize(int kind)
{
    return kind == largeFlagKind ? largeFlagSize() : QSize(16, 12);
}

QSize CountryInfoListModel::largeFlagSize()
{
    return {40, 30};
}

void CountryInfoListModel::setBuildHookForTesting(const std::function<void()>& hook)
{
    countryBuildHook() = hook;
}

void CountryInfoListModel::announceAllRows(const QVector<int>& roles)
{
    // Without rows the last index would be row -1, so nothing is sent.
    if (!m_rows.isEmpty())
        emit dataChanged(index(0, 0), index(m_rows.size() - 1, 0), roles);
}
