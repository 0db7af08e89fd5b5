#pragma once

#include <QPointer>
#include <QStandardItemModel>

class SessionManager;

// The signed-in user's earnings per source.
class CombinedEarningsModel : public QStandardItemModel
{
    Q_OBJECT

public:
    explicit CombinedEarningsModel(SessionManager* session, QObject* parent = nullptr);
    ~CombinedEarningsModel() override;

public slots:
    void requestCombinedEarnings();

private:
    QPointer<SessionManager> m_session;
};
