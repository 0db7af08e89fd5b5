#pragma once

#include <QJsonObject>
#include <QMetaType>
#include <QObject>
#include <QString>

namespace Backend {

// One entry of the charity history.
class DoGoodItem
{
    Q_GADGET
    Q_PROPERTY(QString id READ id)
    Q_PROPERTY(QString amount READ amount)
    Q_PROPERTY(qint64 time READ time)
    Q_PROPERTY(Status status READ status)

public:
    enum Status : int {
        NONE = 0,
        DECREASED = 1,
        INCREASED = 2,
    };
    Q_ENUM(Status)

    static DoGoodItem fromJson(const QJsonObject& json);

    QString id() const { return m_id; }
    QString amount() const { return m_amount; }
    qint64 time() const { return m_time; }
    // -1 when the service sent a name this client does not know.
    Status status() const { return m_status; }

private:
    QString m_id;
    QString m_amount;
    qint64 m_time = 0;
    Status m_status = NONE;
};

} // namespace Backend

Q_DECLARE_METATYPE(Backend::DoGoodItem)
