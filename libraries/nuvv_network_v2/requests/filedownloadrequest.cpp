/*
 * Downloads an address into a temporary file beside the destination and moves it into place once
 * the bytes check out. sendRequest() opens the file and starts the transfer, writeData() appends
 * each chunk as it arrives, and synchronousParse() writes the rest, verifies and renames. The file
 * and the running MD5 must advance together, because the final check compares one with the other.
 * A failed reply ends in handleReplyError() and a failure at the end in failFinishing(); both drop
 * the temporary file.
 */
#include "requests/filedownloadrequest.h"

#include "filetransfer/filetransfer.h"
#include "sessionmanager.h"
#include "util/logging.h"
#include "util/servicemedia.h"

#include <QDir>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QTemporaryFile>

FileDownloadRequest::FileDownloadRequest(SessionManager* session)
    : AbstractHttpRequest(session, BackendServerEnvironment::None, QString(), FileDownload)
    , m_checksum(QCryptographicHash::Md5)
{
    // A timeout of the reply is treated as a pause in the data: handleStall() counts and reports
    // it but does not abort.
    connect(this, &AbstractHttpRequest::replyTimeout, this, &FileDownloadRequest::handleStall);
}

FileDownloadRequest::~FileDownloadRequest()
{
    // The temporary file has auto-removal switched off, so an unfinished one would stay on disk
    // without this.
    discardTemporaryFile();
}

QUrl FileDownloadRequest::url() const
{
    return m_url;
}

void FileDownloadRequest::setUrl(const QUrl& url)
{
    m_url = url;
}

QString FileDownloadRequest::filePath() const
{
    return m_filePath;
}

void FileDownloadRequest::setFilePath(const QString& filePath)
{
    m_filePath = filePath;
}

QString FileDownloadRequest::expectedMd5() const
{
    return m_expectedMd5;
}

void FileDownloadRequest::setExpectedMd5(const QString& md5)
{
    m_expectedMd5 = md5;
}

void FileDownloadRequest::sendRequest()
{
    if (!readyToSend())
        return;
    if (m_filePath.isEmpty()) {
        qCDebug(lcBackend) << "File path is empty";
        setNetworkReply(nullptr);
        return;
    }
    // The address comes from a peer's item: other schemes could read local files, and other
    // hosts would tell the peer when the item shows or reach the user's own network.
    if (!ServiceMedia::isServiceMedia(m_url)) {
        qCWarning(lcBackend) << "Refusing to fetch media from outside the service's media hosts:"
                             << m_url.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment);
        setNetworkReply(nullptr);
        return;
    }
    m_stallAttempts = 0;
    // Starting as true lets the first timeout pass without a stall report; handleStall() only
    // clears the flag then.
    m_dataSinceLastTimeout = true;
    m_checksum.reset();
    m_writeFailure = Util::WriteFailure::None;

    const QFileInfo destination(m_filePath);
    QDir().mkpath(destination.absolutePath());
    // Every attempt starts a file of its own: a retry never appends to a broken one.
    discardTemporaryFile();
    // It lies in the destination's folder, so the final rename stays within one folder. Qt
    // replaces the X letters with a unique ending: pic.gif may become pic.gif.aB3dEf.
    m_temporaryFile = new QTemporaryFile(destination.absoluteFilePath() + QLatin1String(".XXXXXX"), this);
    // The object is deleted after the file has been renamed to its destination; with auto-removal
    // on, that would delete the finished download.
    m_temporaryFile->setAutoRemove(false);
    if (!m_temporaryFile->open()) {
        m_writeFailure = Util::lastWriteFailure();
        qCDebug(lcBackend) << "Unable to open file";
        discardTemporaryFile();
        setNetworkReply(nullptr);
        return;
    }

    QNetworkReply* reply = session()->networkAccessManager()->get(QNetworkRequest(m_url));
    if (!reply) {
        setNetworkReply(nullptr);
        return;
    }
    // Queued, so that progress listeners run later from the event loop and not inside the reply's
    // own signal.
    connect(reply, &QNetworkReply::downloadProgress, this, &FileDownloadRequest::downloadFileProgress,
            Qt::QueuedConnection);
    connect(reply, &QNetworkReply::readyRead, this, &FileDownloadRequest::writeData);
    setNetworkReply(reply);
}

void FileDownloadRequest::writeData()
{
    // The flag is false when a timeout has passed since the last chunk. One timeout is enough, so
    // listeners can get downloadStalled(false) without a downloadStalled(true) before it.
    if (!m_dataSinceLastTimeout) {
        m_stallAttempts = 0;
        emit downloadStalled(false);
    }
    const QByteArray data = readReplyData();
    if (!m_temporaryFile || m_temporaryFile->write(data) != data.size()) {
        m_writeFailure = m_temporaryFile ? Util::lastWriteFailure() : Util::WriteFailure::Other;
        qCDebug(lcBackend) << "Write data failed";
        // The abort fails the request through the reply's own error road.
        abort();
        return;
    }
    // Reached only after a complete write, so the checksum covers just the bytes that the file
    // accepted.
    m_checksum.addData(data);
    m_dataSinceLastTimeout = true;
}

void FileDownloadRequest::handleStall()
{
    // A stall needs two timeouts in a row without data. If the last chunk came before timeout 1,
    // that one clears the flag, and timeouts 2 and 3 raise the count to 1 and 2 and each report a
    // stall.
    if (!m_dataSinceLastTimeout) {
        ++m_stallAttempts;
        qCDebug(lcBackend) << "Stalled. Attempts: " << m_stallAttempts;
        emit downloadStalled(true);
    }
    m_dataSinceLastTimeout = false;
}

void FileDownloadRequest::handleReplyError()
{
    m_checksum.reset();
    discardTemporaryFile();
    AbstractHttpRequest::handleReplyError();
}

void FileDownloadRequest::synchronousParse(const QByteArray& data)
{
    // What the reply still buffered when it finished.
    if (!m_temporaryFile || m_temporaryFile->write(data) != data.size()) {
        failWriting("Write data failed");
        return;
    }
    m_checksum.addData(data);
    // A full disk shows only when the buffered bytes reach the file, at the flush.
    if (!m_temporaryFile->flush()) {
        failWriting("Can't write");
        return;
    }
    m_temporaryFile->close();
    if (m_temporaryFile->error() != QFileDevice::NoError) {
        failWriting("Can't close");
        return;
    }

    // The check reads what the disk holds, not what the network sent.
    const QString received = QString::fromLatin1(FileTransfer::fileHashsum(m_temporaryFile->fileName()));
    // Both sides must be lowercase hex here, as this comparison is exact; the one with the
    // expected MD5 below ignores case.
    if (received != QString::fromLatin1(m_checksum.result().toHex())) {
        qCWarning(lcNetwork) << "File" << m_temporaryFile->fileName() << "does not hold what was received";
        m_writeFailure = Util::WriteFailure::Other;
        failFinishing();
        return;
    }
    // m_writeFailure stays None on this path, which lets the owner tell a wrong download from a
    // disk that could not keep it.
    if (!m_expectedMd5.isEmpty() && m_expectedMd5.compare(received, Qt::CaseInsensitive) != 0) {
        qCWarning(lcNetwork) << "File" << m_filePath << "with md5" << received << "got corrupted. Failing download.";
        // The bad bytes go; a file already at the destination stays.
        failFinishing();
        return;
    }
    if (m_takesFreeName) {
        const QString taken = FileTransfer::moveToFreePath(m_temporaryFile->fileName(), m_filePath);
        if (taken.isEmpty()) {
            m_writeFailure = Util::WriteFailure::Other;
            failFinishing();
            return;
        }
        // The file has already been moved, so only the object is deleted. filePath() must name the
        // path really taken, which can differ from the one asked for.
        m_filePath = taken;
        delete m_temporaryFile;
        m_temporaryFile = nullptr;
        return;
    }
    // QFile's rename does not overwrite, so the old file has to go first. This comes after both
    // checks, so a download that fails them leaves the old file alone.
    if (QFile::exists(m_filePath) && !QFile::remove(m_filePath)) {
        failWriting("Can't remove dest file");
        return;
    }
    if (!m_temporaryFile->rename(m_filePath)) {
        qCWarning(lcNetwork) << "Can't rename dest file:" << m_temporaryFile->fileName() << m_filePath
                             << m_temporaryFile->error() << m_temporaryFile->errorString();
        m_writeFailure = Util::WriteFailure::Other;
        failFinishing();
        return;
    }
    delete m_temporaryFile;
    m_temporaryFile = nullptr;
}

void FileDownloadRequest::discardTemporaryFile()
{
    // Does nothing without a file, so it may be called at any stage. The pointer is null
    // afterwards, which the writing methods test before they use it.
    if (!m_temporaryFile)
        return;
    m_temporaryFile->close();
    m_temporaryFile->remove();
    delete m_temporaryFile;
    m_temporaryFile = nullptr;
}

void FileDownloadRequest::failWriting(const char* what)
{
    // The reason is taken first because the logging and clean-up that follow can change errno.
    m_writeFailure = m_temporaryFile ? Util::lastWriteFailure() : Util::WriteFailure::Other;
    qCWarning(lcNetwork) << what << m_filePath << (m_temporaryFile ? m_temporaryFile->errorString() : QString());
    failFinishing();
}

void FileDownloadRequest::failFinishing()
{
    // The file is gone before the signal, so a slot that sends again at once starts without
    // leftovers.
    discardTemporaryFile();
    emit replyFailed();
}
