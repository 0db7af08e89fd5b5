/*
 * Supplies the query items that web addresses have in common, with null texts turned into empty
 * ones.
 */
#include "util/webquery.h"

#include <QCoreApplication>
#include <QUrl>

namespace WebQuery {

QString value(const QString& text)
{
    return text.isNull() ? QStringLiteral("") : text;
}

QString percentEncoded(const QString& text)
{
    // toPercentEncoding() returns UTF-8 escapes in plain ASCII, so fromLatin1() loses nothing.
    return value(QString::fromLatin1(QUrl::toPercentEncoding(text)));
}

QList<QPair<QString, QString>> commonItems(const QString& language)
{
    QString lang = value(language);
    // Locale names become language tags: "pt_BR" is sent as "pt-BR".
    lang.replace(QLatin1Char('_'), QLatin1Char('-'));
    return {
        {QStringLiteral("lang"), lang},
        {QStringLiteral("client"), QStringLiteral("desktop")},
        {QStringLiteral("rid"), QStringLiteral("3df55xd")},
        {QStringLiteral("version"), percentEncoded(QCoreApplication::applicationVersion())},
    };
}

} // namespace WebQuery
