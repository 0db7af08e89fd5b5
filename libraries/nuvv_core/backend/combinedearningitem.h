#pragma once

#include <QJsonObject>
#include <QMetaType>
#include <QObject>
#include <QString>

namespace Backend {

// One figure of the combined-earnings block: a label and a value, placed by group and
// order.
class CombinedEarningItem
{
    Q_GADGET
    Q_PROPERTY(QString id READ id)
    Q_PROPERTY(QString defaultLabel READ defaultLabel)
    Q_PROPERTY(QString value READ value)
    Q_PROPERTY(ValueType valueType READ valueType)
    Q_PROPERTY(int groupId READ groupId)
    Q_PROPERTY(int order READ order)

public:
    enum ValueType : int {
        NONE = 0,
        ZUBB_COIN = 1,
        PERCENTAGE = 2,
        STRING = 3,
    };
    Q_ENUM(ValueType)

    static CombinedEarningItem fromJson(const QJsonObject& json);

    QString id() const { return m_id; }
    QString defaultLabel() const { return m_defaultLabel; }
    QString value() const { return m_value; }
    // NONE also for a name this client does not know.
    ValueType valueType() const { return m_valueType; }
    int groupId() const { return m_groupId; }
    int order() const { return m_order; }

    // Place in the block: by group, then by order within the group.
    qint64 displayKey() const;

private:
    QString m_id;
    QString m_defaultLabel;
    QString m_value;
    ValueType m_valueType = NONE;
    int m_groupId = 0;
    int m_order = 0;
};

} // namespace Backend

Q_DECLARE_METATYPE(Backend::CombinedEarningItem)
