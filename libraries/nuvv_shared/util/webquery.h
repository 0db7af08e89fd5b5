#pragma once

#include <QList>
#include <QPair>
#include <QString>

// The query items every link into the service's web pages carries.
namespace WebQuery {

// Empty values keep their "=" in the query.
QString value(const QString& text);
// The text percent-encoded, so that a slash or plus sign survives the query.
QString percentEncoded(const QString& text);

// "lang" (with "_" turned into "-"), "client", "rid" and "version", in this order.
QList<QPair<QString, QString>> commonItems(const QString& language);

} // namespace WebQuery
