#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <functional>

// Reading the service's lasting state back (Service::importState): each reader checks
// one entry and throws StateError naming what is wrong; `at` puts the entry's place in
// front, so the message names the first bad entry from the top, as
// "lists[0].versions.roster: must be a whole number from 1".
namespace nuvv::sim::statejson {

struct StateError
{
    QString place;
    QString problem;

    // "place: problem"
    QString text() const;
};

// What a part of the service runs to put a state it read in place of its own; it
// cannot fail.
using Restore = std::function<void()>;

[[noreturn]] void fail(const QString& problem);
// Runs `step`; an error it throws gets `place` in front.
void at(const QString& place, const std::function<void()>& step);
// "key[index]"
QString place(const QString& key, int index);

QJsonObject object(const QJsonValue& value);
// An absent array is empty.
QJsonArray array(const QJsonObject& object, const QString& key);
// The objects of an array, each checked; `each` is called with the place of each one.
void forEachObject(const QJsonObject& object, const QString& key,
                   const std::function<void(const QJsonObject& entry)>& each);
QString text(const QJsonObject& object, const QString& key);
// A bare JID's text (node@domain), as the service keys accounts and conversations.
QString bareJid(const QJsonValue& value);
QString bareJid(const QJsonObject& object, const QString& key);
// A full or bare JID's text; empty when `allowEmpty` and the text is empty.
QString anyJid(const QJsonObject& object, const QString& key, bool allowEmpty = false);
bool boolean(const QJsonObject& object, const QString& key);
// A whole number from `least` on (at most 2^53, what a JSON number holds exactly).
qint64 whole(const QJsonValue& value, qint64 least);
qint64 whole(const QJsonObject& object, const QString& key, qint64 least);
// A list or conversation version: a whole number from 1.
quint64 version(const QJsonValue& value);
quint64 version(const QJsonObject& object, const QString& key);
// The next number of a counter: a whole number from 1 that an int holds; 1 when absent.
int counter(const QJsonObject& object, const QString& key);
// Only these keys; another is named as `what`.
void onlyKeys(const QJsonObject& object, const QStringList& keys, const QString& what);

} // namespace nuvv::sim::statejson
