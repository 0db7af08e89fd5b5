// Avatars, time labels, selected text and emoticon-aware positions of the chat model.
#include "models/chatmessagesmodel.h"

#include "accountscontroller.h"
#include "clientservices.h"
#include "emoticoncontroller.h"
#include "models/avatarpixmap.h"
#include "models/chatmessagesselectionmodel.h"
#include "util/clock.h"
#include "util/formatting.h"

#include <QGuiApplication>
#include <QLocale>
#include <QPainter>
#include <QPen>
#include <QSet>
#include <QSize>

#include <algorithm>
#include <limits>

namespace {

// Logical pixels from one avatar's left edge to the next; composeTypingAvatars() also takes this
// off the width once for each avatar after the first.
constexpr int typingAvatarStep = 16;

// The length of the emoticon code at `position` of `text`, 0 when none starts there;
// the longest code wins.
int emoticonLengthAt(const EmoticonController* controller, const QString& text, int position)
{
    const int longest = std::min(controller->maxKeyLength(), text.size() - position);
    for (int length = longest; length > 0; --length) {
        const EmoticonInfo info = controller->emoticon(text.mid(position, length));
        if (!info.key.isEmpty() && info.category != EmoticonV2::Category::Invalid)
            return length;
    }
    return 0;
}

// Calls `visit(position, length)` for each code, `position` counted in the text with the
// codes before it taken out; visit returns whether the code counts.
template<class Visit>
void walkEmoticons(const QString& text, Visit visit)
{
    const EmoticonController* controller = ClientServices::emoticons();
    if (!controller)
        return;
    QString work = text;
    int position = 0;
    while (position < work.size()) {
        const int length = emoticonLengthAt(controller, work, position);
        if (length == 0) {
            ++position;
            continue;
        }
        // The code is cut out and position stays, so the text after it is looked at next and two
        // codes in a row give the same position: with ":)" a code, "a:):)b" gives visit(1, 2)
        // twice.
        work.remove(position, length);
        visit(position, length);
    }
}

} // namespace

QPixmap ChatMessagesModel::avatar(const QString& jid) const
{
    auto cached = m_avatars.constFind(jid);
    if (cached != m_avatars.constEnd())
        return *cached;
    const QPixmap picture = renderAvatar(jid);
    // A null picture is not kept, so an avatar asked for before the model has its accounts
    // controller is rendered again at the next call.
    if (!picture.isNull())
        m_avatars.insert(jid, picture);
    return picture;
}

void ChatMessagesModel::loadAvatar(const QString& jid)
{
    // Without accounts the cached picture stays; otherwise a new one replaces it, even if the old
    // one was good.
    if (!m_accounts)
        return;
    m_avatars.insert(jid, renderAvatar(jid));
}

QPixmap ChatMessagesModel::renderAvatar(const QString& jid) const
{
    if (!m_accounts)
        return QPixmap();
    AvatarPixmapOptions options(avatarSize().width());
    options.account = m_accounts->account(jid);
    options.avatar = m_accounts->avatar(jid);
    options.displayName = ClientServices::displayName(jid, jid);
    options.margins = QMarginsF();
    options.isPresenceHidden = true;
    return makeAvatarPixmap(options);
}

void ChatMessagesModel::handleAccountsChanged(const QStringList& jids)
{
    for (const QString& jid : jids) {
        // The new picture and the forgotten name come before avatarsChanged, so whoever calls
        // avatar() or authorName() on that signal gets the new profile.
        loadAvatar(jid);
        m_authorNames.remove(jid);
    }
    emit avatarsChanged();
    // Rows whose text names someone whose profile came or changed are told again, as a
    // notice that a stranger joined names him once his profile is known.
    const QSet<QString> changed(jids.cbegin(), jids.cend());
    for (int row = 0; row < m_events.size(); ++row) {
        const EventStorage::Event& event = m_events.at(row);
        QStringList named = event.namedJids();
        // A message's author shows above it, in the grouping the view renews on avatarsChanged.
        if (!event.isSystemEvent())
            named.removeOne(event.authorId());
        if (std::any_of(named.cbegin(), named.cend(), [&changed](const QString& jid) { return changed.contains(jid); }))
            emit dataChanged(index(row, 0), index(row, 0));
    }
}

void ChatMessagesModel::forgetNames()
{
    // Only names already shown can be out of date.
    if (m_authorNames.isEmpty())
        return;
    m_authorNames.clear();
    emit avatarsChanged();
}

QString ChatMessagesModel::authorName(const QString& jid) const
{
    auto cached = m_authorNames.constFind(jid);
    if (cached != m_authorNames.constEnd())
        return *cached;
    const QString name = ClientServices::displayName(jid, jid);
    m_authorNames.insert(jid, name);
    return name;
}

ChatMessagesModel::TimeLabels ChatMessagesModel::cachedTimeLabels(const QDateTime& timestamp) const
{
    const QDate today = Clock::today();
    const QLocale locale = ClientServices::locale();
    // The day labels are relative to today, so an entry made before midnight would go on saying
    // "Today" after it; a new locale changes their wording.
    if (today != m_timeLabelsDay || locale != m_timeLabelsLocale) {
        m_timeLabels.clear();
        m_timeLabelsDay = today;
        m_timeLabelsLocale = locale;
        // One entry per minute the labels can tell apart, not per message: a busy chat
        // otherwise keeps a set of labels for each of its messages.
        m_timeLabelsStep = QLocale::system().timeFormat(QLocale::ShortFormat).contains(QLatin1Char('s')) ? 1000 : 60000;
    }
    // The start of the step the time falls in, also before the epoch.
    const qint64 ms = timestamp.toMSecsSinceEpoch();
    // C++ gives a negative remainder for times before 1970, hence the addition and the second
    // modulo: with a step of 60000, -1 has the remainder -1, corrected to 59999, and falls under
    // key -60000, while 90500 falls under 60000. Invalid times share one key of their own.
    const qint64 key = timestamp.isValid() ? ms - ((ms % m_timeLabelsStep) + m_timeLabelsStep) % m_timeLabelsStep
                                           : std::numeric_limits<qint64>::min();
    auto cached = m_timeLabels.constFind(key);
    if (cached != m_timeLabels.constEnd())
        return *cached;
    return *m_timeLabels.insert(key, timeLabels(timestamp));
}

QPixmap ChatMessagesModel::composeTypingAvatars(const QList<QPixmap>& pictures)
{
    const qreal ratio = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
    const int count = pictures.size();
    const int side = avatarSize().width();
    // Neighbours overlap: were the side 32, three avatars would take 3 * 32 - 2 * 16 = 64 logical
    // pixels, drawn at 0, 16 and 32.
    const QSize logical(count * side - std::max(count - 1, 0) * typingAvatarStep, side);
    QPixmap canvas(logical * ratio);
    canvas.setDevicePixelRatio(ratio);
    canvas.fill(Qt::transparent);
    // A canvas of zero width is a null pixmap, which a QPainter cannot paint on.
    if (count == 0)
        return canvas;
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::Antialiasing);
    // Each drawing goes beneath what is already there. The first avatar therefore ends on top, and
    // its white ring, drawn after its picture but before the next one, parts it from the neighbour
    // it overlaps.
    painter.setCompositionMode(QPainter::CompositionMode_DestinationOver);
    QPen ring(Qt::white, 4.0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
    for (int i = 0; i < count; ++i) {
        const QPixmap& picture = pictures.at(i);
        const QRectF area(QPointF(i * typingAvatarStep, 0), QSizeF(picture.size()) / picture.devicePixelRatio());
        painter.setPen(Qt::NoPen);
        painter.drawPixmap(area, picture, QRectF(picture.rect()));
        painter.setPen(ring);
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(area);
    }
    return canvas;
}

QString ChatMessagesModel::timeFormatWithoutSeconds(const QString& format)
{
    return QString(format).remove(QStringLiteral(":ss"));
}

ChatMessagesModel::TimeLabels ChatMessagesModel::timeLabels(const QDateTime& timestamp)
{
    const QDateTime local = timestamp.toLocalTime();
    const QLocale locale = ClientServices::locale();
    const QLocale system = QLocale::system();
    const QDate date = local.date();
    const QDate today = Clock::today();
    TimeLabels labels;
    labels.time = system.toString(local.time(), timeFormatWithoutSeconds(system.timeFormat(QLocale::ShortFormat)));
    // If today is the 20th, the 19th is yesterday, the 18th back to the 13th get the weekday's
    // name and the 12th gets the long date. A date after today also passes the weekday test.
    if (date == today)
        labels.day = tr("Today");
    else if (date == today.addDays(-1))
        labels.day = tr("Yesterday");
    else if (date > today.addDays(-8))
        labels.day = locale.toString(date, QStringLiteral("dddd"));
    else
        labels.day = locale.toString(date, QLocale::LongFormat);
    // Keeps the seconds if the system's short format has them, which is why cachedTimeLabels()
    // picks its step from that format.
    labels.full = QStringLiteral("%1 %2").arg(locale.toString(date, QLocale::ShortFormat),
                                              system.toString(local.time(), QLocale::ShortFormat));
    return labels;
}

// Turns a range of display positions, where an emoticon counts as one, into a range of the text;
// needs *start <= *end. The sum position + codes is where a code stands on display, as each one
// before it counts as one. With ":)" a code, 2 to 4 of "a:)b:)c" becomes 3 to 6, which is "b:)".
void ChatMessagesModel::displayRangeToText(const QString& text, int* start, int* end)
{
    const int displayStart = *start;
    const int displayEnd = *end;
    int codes = 0;
    walkEmoticons(text, [&](int position, int length) {
        if (position + codes < displayStart) {
            *start += length - 1;
            *end += length - 1;
            ++codes;
        } else if (position + codes < displayEnd) {
            *end += length - 1;
            ++codes;
        }
    });
}

// The reverse, for a range found in the raw text. A code that the range cuts into is left out: an
// end inside it moves to just before the code, a start inside it to just after. In "a:)b" the
// match "b" at 3 goes to position 2 with length 1, while ")" at 2 gets length 0. A range wholly
// inside a longer code can even get a negative length, so callers must test it.
void ChatMessagesModel::textRangeToDisplay(const QString& text, int* position, int* length)
{
    int start = *position;
    int end = *position + *length;
    int codes = 0;
    walkEmoticons(text, [&](int at, int codeLength) {
        const int beforeEnd = end - codes - at;
        if (beforeEnd <= 0)
            return;
        end -= codeLength <= beforeEnd ? codeLength - 1 : beforeEnd;
        const int beforeStart = start - codes - at;
        if (beforeStart >= 1)
            start -= codeLength <= beforeStart - 1 ? codeLength - 1 : beforeStart - 1;
        ++codes;
    });
    *position = start;
    *length = end - start;
}

QString ChatMessagesModel::selectedText(const EventStorage::Event& event, int row) const
{
    const QString text = event.displayText();
    int start = m_selectionModel->selectionStart(row);
    int end = m_selectionModel->selectionEnd(row);
    // Must come before the swap: -1 means to the end, yet as a number it is less than any start.
    if (end < 0)
        end = text.size();
    if (start > end)
        std::swap(start, end);
    displayRangeToText(text, &start, &end);
    // A selection that reaches the "…" of a cut text takes the rest the row does not show.
    const int shown = Util::boundedText(text, Util::maxPeerTextLength).size();
    if (shown < text.size() && end >= shown)
        end = text.size();
    // The end can lie past the text once the codes are added; mid() stops where the text does.
    return text.mid(start, end - start);
}
