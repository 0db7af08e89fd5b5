#include "models/phonebooksearchlistmodel.h"

#include "accountscontroller.h"
#include "backend/callrateinfo.h"
#include "clientservices.h"
#include "models/avatarpixmap.h"
#include "models/countryinfolistmodel.h"
#include "models/newestbuild.h"
#include "phonebooklookup.h"
#include "talk/field.h"
#include "talk/jid.h"
#include "talk/phoneinfo.h"
#include "util/formatting.h"
#include "util/phonenumber.h"
#include "util/textsanitizing.h"

#include <QFutureWatcherBase>
#include <QPair>
#include <QScopedValueRollback>
#include <QSet>

#include <algorithm>

namespace {

constexpr int phoneBookPageSize = 100;
constexpr int phoneBookAvatarSize = 22;

std::function<void(PhoneBookSearchListModel::Task)>& phoneBookTaskHook()
{
    static std::function<void(PhoneBookSearchListModel::Task)> hook;
    return hook;
}

void runPhoneBookTaskHook(PhoneBookSearchListModel::Task task)
{
    if (phoneBookTaskHook())
        phoneBookTaskHook()(task);
}

} // namespace

PhoneBookSearchListModel::PhoneBookSearchListModel(AccountsController* rates, QObject* parent)
    : QAbstractListModel(parent)
    , m_rates(rates)
{
}

// The tasks read the locator and the accounts cache on the model's behalf; none of them
// may outlive it.
PhoneBookSearchListModel::~PhoneBookSearchListModel()
{
    const auto watchers = findChildren<QFutureWatcherBase*>(QString(), Qt::FindDirectChildrenOnly);
    for (QFutureWatcherBase* watcher : watchers)
        watcher->waitForFinished();
}

void PhoneBookSearchListModel::setPhoneBookNumbers(const QStringList& numbers)
{
    setSearchIndex({});
    AccountsController* rates = m_rates.data();
    runNewestBuild<Index>(
        this, m_indexBuilds,
        [rates, numbers] {
            runPhoneBookTaskHook(Task::BuildIndex);
            return buildSearchIndex(rates, numbers);
        },
        [this](const Index& index) { setSearchIndex(index); });
}

void PhoneBookSearchListModel::startSearch(const QString& text)
{
    if (text.isEmpty()) {
        // Searches still running were made for a text that is gone.
        ++m_searches;
        beginResetModel();
        m_results.clear();
        m_shown = 0;
        endResetModel();
        return;
    }
    const Index index = m_index;
    const quint64 indexVersion = m_indexVersion;
    runNewestBuild<QVector<int>>(
        this, m_searches,
        [index, text] {
            runPhoneBookTaskHook(Task::Search);
            return search(index, text);
        },
        [this, text, indexVersion](const QVector<int>& results) { applySearch(text, indexVersion, results); });
}

int PhoneBookSearchListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_shown;
}

QVariant PhoneBookSearchListModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const SearchIndex& entry = m_index.at(m_results.at(index.row()));
    switch (role) {
    case Qt::DisplayRole:
        return entry.name;
    case Qt::ToolTipRole:
        return Util::literalToolTip(entry.displayText);
    case AvatarRole: {
        if (!m_rates)
            return {};
        AvatarPixmapOptions options(phoneBookAvatarSize);
        options.account = m_rates->account(entry.id);
        options.avatar = m_rates->avatar(entry.id);
        options.displayName = entry.name;
        // No badge is drawn, so no room is kept for one.
        options.margins = QMarginsF();
        options.isPresenceHidden = true;
        // Address-book contacts without a picture get the generic one, not initials.
        options.isGenericPicture = !talk::isServiceJid(entry.id);
        return makeAvatarPixmap(options);
    }
    case FlagRole:
        return CountryInfoListModel::flagPixmap(entry.regionCode, 0);
    case RateTextRole:
        return tr("from %0").arg(Util::formatCallRate(entry.rate));
    case FormattedNumberRole:
        return PhoneNumber(entry.number).formatted();
    default:
        return {};
    }
}

bool PhoneBookSearchListModel::canFetchMore(const QModelIndex& parent) const
{
    return !parent.isValid() && !m_index.isEmpty() && m_shown < m_results.size();
}

// Views and model checkers ask for more rows from the model's own change signals; a
// change never loads the next page as a side effect.
void PhoneBookSearchListModel::fetchMore(const QModelIndex& parent)
{
    if (m_changing || !canFetchMore(parent))
        return;
    const QScopedValueRollback<bool> changing(m_changing, true);
    showNextPage(parent);
}

PhoneBookSearchListModel::Index PhoneBookSearchListModel::buildSearchIndex(AccountsController* rates,
                                                                           const QStringList& numbers)
{
    const PhoneBookLookup* phoneBook = rates ? ClientServices::phoneBook() : nullptr;
    Index index;
    index.reserve(numbers.size());
    // The phone book keeps each number as written, so one person's number written two
    // ways (or held by two fields) comes twice: it is one row.
    QSet<QPair<QString, QString>> listed;
    for (const QString& number : numbers) {
        SearchIndex entry;
        talk::Field field;
        if (rates) {
            const talk::PhoneInfo info = phoneBook ? phoneBook->phoneInfoForNumber(number) : talk::PhoneInfo();
            field = info.phone(number);
            entry.id = info.id();
            entry.name = ClientServices::displayName(entry.id, talk::jidNode(entry.id));
            entry.regionCode = PhoneNumber(number).regionCode();
            entry.rate = rates->callRateInfo(entry.regionCode).firstRate().value;
        }
        entry.number = number.startsWith(QLatin1Char('+')) ? number : QStringLiteral("+%0").arg(number);
        const QPair<QString, QString> person(entry.id, PhoneNumber(entry.number).toE164());
        if (listed.contains(person))
            continue;
        listed.insert(person);
        // One fill for all parts, so a "%1" inside a name stays as written.
        entry.searchText = QStringLiteral("%0 %1").arg(entry.name, entry.number);
        entry.displayText =
            QStringLiteral("%0 (%1: %2)").arg(entry.name, talk::Field::codeLabel(field.fieldCode()), entry.number);
        index.append(entry);
    }
    std::sort(index.begin(), index.end(),
              [](const SearchIndex& a, const SearchIndex& b) { return a.name < b.name; });
    return index;
}

QVector<int> PhoneBookSearchListModel::search(const Index& index, const QString& text)
{
    QVector<int> found;
    for (int position = 0; position < index.size(); ++position) {
        if (index.at(position).searchText.contains(text, Qt::CaseInsensitive))
            found.append(position);
    }
    return found;
}

void PhoneBookSearchListModel::setTaskHookForTesting(const std::function<void(Task)>& hook)
{
    phoneBookTaskHook() = hook;
}

// Every new index empties the results: their positions belong to the index before.
void PhoneBookSearchListModel::setSearchIndex(const Index& index)
{
    beginResetModel();
    m_index = index;
    ++m_indexVersion;
    m_results.clear();
    m_shown = 0;
    endResetModel();
}

void PhoneBookSearchListModel::applySearch(const QString& text, quint64 indexVersion, const QVector<int>& results)
{
    // Positions into an index that is gone would read the wrong entries, or none.
    if (indexVersion != m_indexVersion) {
        startSearch(text);
        return;
    }
    {
        const QScopedValueRollback<bool> changing(m_changing, true);
        beginResetModel();
        m_results = results;
        m_shown = 0;
        endResetModel();
        if (canFetchMore(QModelIndex()))
            showNextPage(QModelIndex());
    }
    emit searchResultReceived();
}

void PhoneBookSearchListModel::showNextPage(const QModelIndex& parent)
{
    const int count = qMin(phoneBookPageSize, m_results.size() - m_shown);
    beginInsertRows(parent, m_shown, m_shown + count - 1);
    m_shown += count;
    endInsertRows();
}
