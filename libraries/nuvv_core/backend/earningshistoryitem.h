#pragma once

#include <QJsonObject>
#include <QMetaType>
#include <QObject>
#include <QString>

namespace Backend {

// One earning of the earnings history: its source, amounts, dates and level.
class EarningsHistoryItem
{
    Q_GADGET
    Q_PROPERTY(QString accountId READ accountId)
    Q_PROPERTY(QString id READ id)
    Q_PROPERTY(QString profileCountry READ profileCountry)
    Q_PROPERTY(QString countryCode READ countryCode)
    Q_PROPERTY(double amount READ amount)
    Q_PROPERTY(double autodonationAmount READ autodonationAmount)
    Q_PROPERTY(qint64 earningDate READ earningDate)
    Q_PROPERTY(qint64 reportedDate READ reportedDate)
    Q_PROPERTY(EarningHistoryType type READ type)
    Q_PROPERTY(int level READ level)
    Q_PROPERTY(bool onHold READ onHold)

public:
    // Sources of earnings as bits; SELF_LEVEL unites the sources that count for the
    // user's own level.
    enum EarningHistoryType : int {
        UNKNOWN = 0,
        OFFERWALL = 1,
        SHOP = 2,
        GAMES = 4,
        TALK = 8,
        LOCK_SCREEN = 16,
        ZUBBCAST = 32,
        WEB = 64,
        AUTODONATION = 128,
        OFFLINE_SHOP = 256,
        TALK_CASH_BACK = 512,
        COMPUTER = 1024,
        SELF_LEVEL = OFFERWALL | SHOP | TALK | AUTODONATION | OFFLINE_SHOP | TALK_CASH_BACK | COMPUTER,
    };
    Q_ENUM(EarningHistoryType)

    static EarningsHistoryItem fromJson(const QJsonObject& json);

    QString accountId() const { return m_accountId; }
    QString id() const { return m_id; }
    QString profileCountry() const { return m_profileCountry; }
    // "GLOBAL" for an earning that belongs to no country.
    QString countryCode() const { return m_countryCode; }
    double amount() const { return m_amount; }
    double autodonationAmount() const { return m_autodonationAmount; }
    qint64 earningDate() const { return m_earningDate; }
    qint64 reportedDate() const { return m_reportedDate; }
    // -1 when the service sent a name this client does not know.
    EarningHistoryType type() const { return m_type; }
    int level() const { return m_level; }
    bool onHold() const { return m_onHold; }

private:
    QString m_accountId;
    QString m_id;
    QString m_profileCountry;
    QString m_countryCode;
    double m_amount = 0.0;
    double m_autodonationAmount = 0.0;
    qint64 m_earningDate = 0;
    qint64 m_reportedDate = 0;
    EarningHistoryType m_type = UNKNOWN;
    int m_level = 0;
    bool m_onHold = false;
};

} // namespace Backend

Q_DECLARE_METATYPE(Backend::EarningsHistoryItem)
