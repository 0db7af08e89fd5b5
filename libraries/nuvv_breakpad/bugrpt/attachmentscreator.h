#pragma once

#include "win/systemdetails.h"

#include <QByteArray>
#include <QFuture>
#include <QFutureWatcher>
#include <QMap>
#include <QObject>
#include <QStringList>

class QIODevice;

// Packs what a report carries besides its form: a stored ZIP of system_info.txt, the
// logs and extra files, each 7-Zip compressed on its own, and a ZIP of the minidump.
// Built in memory on the global thread pool, by the module nuvv_reportarchive, loaded
// when the first report is packed. Usage: fill arguments, createAttachment(), read result
// on attachmentCreated(), deleteLater().
class AttachmentsCreator : public QObject
{
    Q_OBJECT

public:
    struct Arguments
    {
        QString attachmentName = QStringLiteral("attachment.zip");
        QString logDir;
        QStringList rotatableLogsFilter;
        QStringList nonRotatableLogsFilter;
        QStringList additionalAttachments;
        QMap<SystemDetails::DetailType, QString> systemDetails;
        QString dumpPath;
        qint64 maxSize = 20971520;
    };

    struct Result
    {
        QByteArray attachment;
        QByteArray dump;
        QString dumpName;
        // Why there is no attachment; empty when it was built.
        QString error;
    };

    explicit AttachmentsCreator(QObject* parent = nullptr);

    // One run's work, on the calling thread. Without the module, no attachment and the
    // reason in the result's error.
    static Result createAttachment(const Arguments& arguments);
    // Writes the ZIP of the system details, logs and extra files to `device`, leaving
    // room for a dump of `dumpSize` bytes. False, with the reason in *error, when the
    // archive could not be completed.
    static bool writeAttachment(const Arguments& arguments, qint64 dumpSize, QIODevice* device, QString* error);

    Arguments arguments;
    Result result;

public slots:
    // Starts a run with a copy of the arguments; ignored while one runs.
    void createAttachment();

signals:
    void attachmentCreated();

private:
    void runFinished();

    QFuture<Result> m_future;
    QFutureWatcher<Result> m_watcher;
};
