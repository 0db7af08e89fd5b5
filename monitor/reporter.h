#pragma once

#include "interprocesshelper.h"

#include <QList>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QSslError>

class AttachmentsCreator;
class QHttpMultiPart;
class QNetworkAccessManager;
class SystemDetails;

// Turns the client's crash and freeze commands into the user's decision and an uploaded
// crash report: system details, the report archive, then the crash-report form.
class Reporter : public QObject
{
    Q_OBJECT

public:
    // Further freezes after wait() are ignored this long (scaled by ZUBB_TIME_SCALE).
    static constexpr qint64 silenceMs = 60000;
    // The report archive and the dump archive together.
    static constexpr qint64 maxReportSize = 2097152;

    explicit Reporter(QObject* parent = nullptr);
    ~Reporter() override;

signals:
    void restart(QString args = QString());
    void progress(qlonglong bytesSent, qlonglong bytesTotal);
    void quit();
    void reportSent();
    void showCrash(QString supportUrl);
    void showFreeze(QString supportUrl);
    void networkError();
    void crashOnFreeze();

public slots:
    void sendReport();
    void userActionDone(const QString& description, const QString& contact, bool resetApplication,
                        bool restartApplication);
    void crash(const CrashCommand& command);
    void freeze(const FreezeCommand& command);
    void unfreeze();
    void cancelReport();
    void finish();
    void wait();

private slots:
    void infoCollected();
    void uploadReport();
    void replyError();
    void replyFinished();
    void sslErrors(const QList<QSslError>& errors);

private:
    void clearReport();
    static qint64 nowMs();

    SystemDetails* m_systemDetails;
    AttachmentsCreator* m_attachmentsCreator;
    CrashCommand m_crashCommand;
    // "Username" as the client sent it: every send adds the contact to this, once.
    QString m_username;
    QPointer<QHttpMultiPart> m_multiPart;
    QNetworkAccessManager* m_network;
    bool m_restartApplication = true;
    bool m_resetApplication = false;
    QString m_description;
    QString m_contact;
    QPointer<QNetworkReply> m_reply;
    qint64 m_silenceEnd = -1;
};
