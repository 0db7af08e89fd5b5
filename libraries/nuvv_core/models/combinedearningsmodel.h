#pragma once

#include <QPointer>
#include <QStandardItemModel>

class CombinedEarningsRequest;
class QTimer;
class SessionManager;

// The signed-in user's earnings per source, fetched from the service and fetched again
// when the reply says it expires.
class CombinedEarningsModel : public QStandardItemModel
{
    Q_OBJECT

public:
    enum Roles {
        ValueRole = Qt::UserRole + 100,
        ValueTypeRole,
        SourceKeyRole,
    };

    explicit CombinedEarningsModel(SessionManager* session, QObject* parent = nullptr);
    ~CombinedEarningsModel() override;

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    // The date of the last reply, ms since the epoch; 0 before the first.
    qint64 date() const { return m_date; }
    const QTimer* refreshTimer() const { return m_refreshTimer; }

public slots:
    void requestCombinedEarnings();

signals:
    void combinedEarningsChanged();

private:
    void replyReceived(CombinedEarningsRequest* request);
    void scheduleRefresh(bool hasItems);

    QPointer<SessionManager> m_session;
    QTimer* m_refreshTimer;
    qint64 m_date = 0;
    qint64 m_expireTime = 0;
    qint64 m_refreshInterval = -1;
};
