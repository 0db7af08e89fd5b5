#pragma once

#include <QDnsLookup>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>

// Looks up the IPv4 addresses (A records) of host names, one look-up per name at a
// time. The session finds the service through it; tests give it a scripted one.
class DnsResolver : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // Starts looking `name` up; a look-up of the name still running starts afresh.
    // finished follows on a later turn of the event loop.
    virtual void lookup(const QString& name) = 0;
    // Drops the running look-up of `name`: no finished follows for it.
    virtual void abort(const QString& name) = 0;

signals:
    // `error` is QDnsLookup::NoError when the name was found.
    void finished(const QString& name, QDnsLookup::Error error, const QString& errorString,
                  const QList<QHostAddress>& addresses);
};
