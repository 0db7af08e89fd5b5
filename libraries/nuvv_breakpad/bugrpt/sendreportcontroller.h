#pragma once

#include "bugrpt/win/systemdetails.h"

#include <QByteArray>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QStringList>

class BugReportRequest;

// Turns one problem report of the user into one upload to the service's bug-report
// endpoint: gathers the system details once, has the logs rotated, packs logs, details
// and the user's files into a ZIP archive, checks its size and posts it with the texts
// and the signed-in account's identity. Every report carries a number; a result that
// arrives for an older one (after cancel()) is dropped, so no report is posted twice.
class SendReportController : public QObject
{
    Q_OBJECT

public:
    SendReportController(qint64 maxAttachmentSize, QObject* parent = nullptr);

    // Starts a report; nothing while one is under way.
    void sendReport(const QString& summary, const QString& description, const QStringList& files);
    // Ends the report under way at once, its upload aborted; emits nothing.
    void cancel();

    bool isBusy() const;
    // The last archive built; kept after a size failure until the next report or cancel.
    qint64 archiveSize() const;

signals:
    void showWarning(const QString& title, const QString& message);
    void reportCreated();
    void reportSizeFailed();
    void reportFailed();

private slots:
    void reset();

private:
    void replyReady(int httpStatus);
    void replyFailed();
    void collectDetails(quint64 report);
    void rotateLogs();
    void rotationEnded(bool done);
    void packReport();
    void postReport();
    void clear();

    QStringList m_files;
    QString m_summary;
    QString m_description;
    QByteArray m_archive;
    QPointer<BugReportRequest> m_request;
    QMap<SystemDetails::DetailType, QString> m_systemDetails;
    qint64 m_maxAttachmentSize;
    bool m_busy = false;
    // The report under way; cancel() and reset() move on, so late results of older ones are dropped.
    quint64 m_report = 0;
    // Only the rotation this controller asked for resumes a report.
    bool m_awaitingRotation = false;
};
