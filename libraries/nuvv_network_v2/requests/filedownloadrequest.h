#pragma once

#include "requests/abstracthttprequest.h"
#include "util/filewrite.h"

#include <QCryptographicHash>
#include <QUrl>

class QTemporaryFile;

// Fetches media of the service's media hosts (ServiceMedia) into a local file; any other
// address is refused without a request. The bytes go to a temporary file next
// to the destination, which takes its place (or the first free name from it on) only
// when the download is whole and, with an expected MD5, matches it. Long pauses in the data are reported, not
// aborted.
class FileDownloadRequest : public AbstractHttpRequest
{
    Q_OBJECT

public:
    explicit FileDownloadRequest(SessionManager* session);
    ~FileDownloadRequest() override;

    QUrl url() const;
    void setUrl(const QUrl& url);
    QString filePath() const;
    // Where the file must end up; missing folders are created.
    void setFilePath(const QString& filePath);
    // The whole file takes the first free name from filePath on when it ends, never
    // replacing a file (filePath then names the one taken); otherwise it replaces the file
    // at filePath.
    void setTakesFreeName(bool takes) { m_takesFreeName = takes; }
    QString expectedMd5() const;
    // Hexadecimal text in any letter case; empty for no check.
    void setExpectedMd5(const QString& md5);
    // Why the last attempt could not keep its file; None when it failed otherwise or not at all.
    Util::WriteFailure writeFailure() const { return m_writeFailure; }

signals:
    void downloadFileProgress(qlonglong bytesReceived, qlonglong bytesTotal);
    void downloadStalled(bool stalled);

public slots:
    void sendRequest() override;
    void writeData();

protected:
    void handleReplyError() override;
    void synchronousParse(const QByteArray& data) override;

private:
    void handleStall();
    void discardTemporaryFile();
    void failFinishing();
    // Reads errno: call it right after the failed file operation.
    void failWriting(const char* what);

    QTemporaryFile* m_temporaryFile = nullptr;
    QCryptographicHash m_checksum;
    QString m_expectedMd5;
    QUrl m_url;
    QString m_filePath;
    Util::WriteFailure m_writeFailure = Util::WriteFailure::None;
    int m_stallAttempts = 0;
    bool m_dataSinceLastTimeout = true;
    bool m_takesFreeName = false;
};
