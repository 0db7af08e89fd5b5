/*
 * Evaluates the conditions of GPU control list entries and folds the features of matching entries
 * into a verdict. Versions and driver dates both become lists of integers, most significant first,
 * so a single operator evaluation serves both. The verdict is a bit mask that is passed in,
 * extended feature by feature and finally tested for disabled acceleration.
 */
#include "util/gpuconditions.h"

#include "util/displayadapter.h"

namespace gpu {

QVector<int> parseVersion(const QString& text)
{
    QVector<int> numbers;
    const QStringList parts = text.split(QLatin1Char('.'));
    numbers.reserve(parts.size());
    for (const QString& part : parts)
        numbers.append(part.toInt());
    return numbers;
}

int compareVersions(QVector<int> a, QVector<int> b)
{
    // The lists are copies, so padding leaves the caller's untouched. Parts compare as numbers:
    // 9.10 is above 9.9, and 10.1 equals 10.1.0.
    const int length = qMax(a.size(), b.size());
    a.resize(length);
    b.resize(length);
    for (int i = 0; i < length; ++i) {
        if (a.at(i) > b.at(i))
            return 1;
        if (a.at(i) < b.at(i))
            return -1;
    }
    return 0;
}

bool versionListMatches(const QVector<int>& value, const QJsonObject& condition)
{
    if (condition.isEmpty())
        return true;
    const QString op = condition.value(QStringLiteral("op")).toString();
    if (op == QLatin1String("any"))
        return true;

    const QVector<int> reference = parseVersion(condition.value(QStringLiteral("value")).toString());
    if (op == QLatin1String("between")) {
        const QVector<int> upper = parseVersion(condition.value(QStringLiteral("value2")).toString());
        // The upper end is padded with zeros like any version: with "8.17" as value2, 8.17.0 still
        // matches but 8.17.1 does not.
        return compareVersions(reference, value) <= 0 && compareVersions(value, upper) <= 0;
    }

    const int order = compareVersions(value, reference);
    if (op == QLatin1String("<"))
        return order < 0;
    if (op == QLatin1String("<="))
        return order <= 0;
    if (op == QLatin1String(">"))
        return order > 0;
    if (op == QLatin1String(">="))
        return order >= 0;
    // Equality covers all parts: a reference of "10" matches 10.0 but not 10.0.1.
    return order == 0;
}

bool versionMatches(const QString& version, const QJsonObject& condition)
{
    return versionListMatches(parseVersion(version), condition);
}

bool driverDateMatches(const QString& date, const QJsonObject& condition)
{
    const QString month = date.section(QLatin1Char('-'), 0, 0);
    const QString day = date.section(QLatin1Char('-'), 1, 1);
    const QString year = date.section(QLatin1Char('-'), 2);
    // "3-15-2012" becomes {2012, 3, 15}. A condition of "2012.3" is padded to day 0, so every day
    // of that March counts as later than it.
    return versionListMatches({year.toInt(), month.toInt(), day.toInt()}, condition);
}

bool multiGpuStyleMatches(const DisplayAdapter& primary, const QString& style)
{
    if (style.isEmpty())
        return true;
    // Any other style that is not empty fails, whatever the adapter.
    return primary.info().contains(QStringLiteral("amd_info")) && style.startsWith(QLatin1String("amd_switchable"));
}

unsigned verdictAfterFeatures(unsigned verdict, const QVariantList& features)
{
    for (const QVariant& feature : features) {
        const QString name = feature.toMap().value(QStringLiteral("feature")).toString();
        // Returning at once keeps later features from having any effect.
        if (name == QLatin1String("all") || name == QLatin1String("accelerated_video_decode"))
            return AccelerationDisabled;
        // Adds to the verdict passed in: 0 becomes 2, and 3 stays 3.
        if (name == QLatin1String("disable_d3d11"))
            verdict |= NoD3D11;
    }
    return verdict;
}

bool accelerationDisabled(unsigned verdict)
{
    // A verdict of 2 leaves acceleration on, since 2 & 1 is 0; a plain 1 counts as disabled.
    return verdict == AccelerationDisabled || (verdict & 1u);
}

} // namespace gpu
