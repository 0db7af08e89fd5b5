/*
 * Takes a crash or freeze from the client's command to a finished upload. A crash command is
 * stored and either sent at once or held until the user answers. From sendReport() on the work is
 * a chain of signals: the system query ends in infoCollected(), the finished attachment in
 * uploadReport(), and the network reply in replyFinished(). The stored command feeds all of these
 * steps, so it has to stay filled until the upload is over; another sendReport() after a failure
 * builds the form from it again. finish() empties it and asks for a restart or for quitting.
 */
#include "reporter.h"

#include "breakpad.h"
#include "bugsplat.h"

#include "bugrpt/attachmentscreator.h"
#include "bugrpt/win/systemdetails.h"
#include "util/apppath.h"
#include "util/clock.h"
#include "util/logging.h"
#include "util/programnames.h"
#include "util/servicehosts.h"
#include "util/serviceorigin.h"
#include "util/timing.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHttpMultiPart>
#include <QMetaEnum>
#include <QNetworkAccessManager>
#include <QUrl>

namespace {

// Far beyond any minidump: a larger file is not read into memory at all.
constexpr qint64 maxDumpSize = 64 * 1024 * 1024;

// The Crash line names the client's own folders; anything else in it is refused, so a
// crafted line can neither send nor delete other files. Links are followed first.
QString clientPath(const QString& path, Util::AppPath folder, bool isFolder)
{
    // A value missing from the command arrives here as an empty string and is passed over without
    // a warning.
    if (path.isEmpty())
        return {};
    // canonicalFilePath() is empty for a path that does not exist. The test for an empty folder
    // below keeps a missing folder from matching anything.
    const QString canonicalFolder = QFileInfo(Util::appPath(folder)).canonicalFilePath();
    const QFileInfo target(QFileInfo(path).canonicalFilePath());
    // A folder has to be the client's folder itself, while a file has to lie directly in it: with
    // the folder C:/d, C:/d/a.dmp passes and C:/d/sub/a.dmp does not. A file of exactly 64 MiB
    // still passes.
    const bool inside = !canonicalFolder.isEmpty() && target.exists()
        && (isFolder ? target.isDir() && target.filePath() == canonicalFolder
                     : target.isFile() && target.absolutePath() == canonicalFolder && target.size() <= maxDumpSize);
    if (!inside) {
        qCWarning(lcMonitor) << "Left out of the report, not the client's own:" << path;
        return {};
    }
    return target.filePath();
}

} // namespace

Reporter::Reporter(QObject* parent)
    : QObject(parent)
    , m_systemDetails(new SystemDetails(this))
    , m_attachmentsCreator(new AttachmentsCreator(this))
    , m_network(new QNetworkAccessManager(this))
{
    ServiceOrigin::installCertificateAuthorities();
    connect(m_systemDetails, &SystemDetails::finished, this, &Reporter::infoCollected);
    connect(m_attachmentsCreator, &AttachmentsCreator::attachmentCreated, this, &Reporter::uploadReport);
}

Reporter::~Reporter() = default;

qint64 Reporter::nowMs()
{
    return Clock::nowUtc().toMSecsSinceEpoch();
}

void Reporter::crash(const CrashCommand& command)
{
    const qint64 type = command.integerValue(IPCValue::crashType);
    qCDebug(lcMonitor) << "Crash of type" << type;
    // The username is also kept apart from the command, because sendReport() overwrites the
    // command's value with one that includes the contact.
    m_crashCommand = command;
    m_username = command.data().value(IPCValue::username).toString();
    QDir(QDir::temp().filePath(Util::applicationName + QStringLiteral("/qt-jl-icons"))).removeRecursively();
    // This type goes out without a question. The description and contact are not cleared here, so
    // an answer that userActionDone() stored before the command came is sent with it.
    if (type == Breakpad::Freeze)
        sendReport();
    else
        emit showCrash(command.data().value(IPCValue::supportUrl).toString());
}

void Reporter::freeze(const FreezeCommand& command)
{
    // -1 stands for no silence. The end itself is outside the silence: a freeze at exactly
    // m_silenceEnd is shown.
    if (m_silenceEnd != -1 && nowMs() < m_silenceEnd)
        return;
    emit showFreeze(command.data().value(IPCValue::supportUrl).toString());
}

// A second call counts from the present moment again; it does not add to the time left.
void Reporter::wait()
{
    // Like the watchdog's freeze limit that it answers, it follows ZUBB_TIME_SCALE.
    m_silenceEnd = nowMs() + Timing::scaled(int(silenceMs));
}

// Clearing also ends the silence of wait(), so the next freeze is shown at once.
void Reporter::unfreeze()
{
    clearReport();
}

// The restart and reset choices are left alone on purpose: finish() reads them after this call.
void Reporter::clearReport()
{
    m_silenceEnd = -1;
    m_crashCommand = CrashCommand();
    m_username.clear();
    m_description.clear();
    m_contact.clear();
}

void Reporter::userActionDone(const QString& description, const QString& contact, bool resetApplication,
                              bool restartApplication)
{
    qCDebug(lcMonitor) << description << "Restart app:" << restartApplication;
    m_restartApplication = restartApplication;
    m_resetApplication = resetApplication;
    m_description = description;
    m_contact = contact;
    // Without a stored crash command there is nothing to send yet. The answer stays in the members
    // and crashOnFreeze is emitted; the sending is then up to a later crash().
    if (m_crashCommand.data().isEmpty()) {
        emit crashOnFreeze();
        return;
    }
    sendReport();
}

void Reporter::sendReport()
{
    // One upload at a time: a call during a running upload does nothing, a call after a failed one
    // collects and sends everything afresh.
    if (m_reply && m_reply->isRunning())
        return;
    m_crashCommand.setValue(IPCValue::description, m_description);
    QString username = m_username;
    // The name "user1" with the contact "555" gives "user1 [555]"; without a name it is just
    // "[555]".
    if (!m_contact.isEmpty()) {
        if (!username.isEmpty())
            username += QLatin1Char(' ');
        username += QStringLiteral("[%1]").arg(m_contact);
    }
    m_crashCommand.setValue(IPCValue::username, username);
    m_systemDetails->runQuery();
}

void Reporter::infoCollected()
{
    qCDebug(lcMonitor) << "System details collected";
    const QVariantMap values = m_crashCommand.data();
    AttachmentsCreator::Arguments& arguments = m_attachmentsCreator->arguments;
    // A refused path becomes empty here. The command keeps the client's own text, so file access
    // has to go through these arguments and not through the command's values.
    arguments.logDir = clientPath(values.value(IPCValue::logDir).toString(), Util::Logs, true);
    arguments.rotatableLogsFilter = values.value(IPCValue::rotatableLogsFilter).toStringList();
    arguments.nonRotatableLogsFilter = values.value(IPCValue::nonRotatableLogsFilter).toStringList();
    arguments.systemDetails = m_systemDetails->details();
    arguments.dumpPath = clientPath(values.value(IPCValue::dumpPath).toString(), Util::WinDumps, false);
    arguments.maxSize = maxReportSize;
    m_attachmentsCreator->createAttachment();
}

void Reporter::uploadReport()
{
    // The form of an earlier attempt is a child of this object and would stay until the end of the
    // process if it were not released here.
    if (m_multiPart)
        m_multiPart->deleteLater();
    m_multiPart = new QHttpMultiPart(QHttpMultiPart::FormDataType, this);
    const AttachmentsCreator::Result& result = m_attachmentsCreator->result;
    const QString attachmentName = m_attachmentsCreator->arguments.attachmentName;
    for (const QHttpPart& part :
         bugsplat::prepareReport(result.attachment, attachmentName, result.dump, result.dumpName, m_crashCommand))
        m_multiPart->append(part);

    const QVariantMap values = m_crashCommand.data();
    const QString database = values.value(IPCValue::bugsplatDb).toString();
    qCDebug(lcMonitor) << "win" << values.value(IPCValue::productName) << values.value(IPCValue::version) << database
                       << values.value(IPCValue::username) << m_description << values.value(IPCValue::logDir)
                       << result.dumpName << result.attachment.size() + result.dump.size();

    // The database name comes from the client: it may only ever be one host label.
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    // Strict parsing refuses characters that a host may not hold, such as a slash, instead of
    // repairing them, and leaves the URL invalid for the test below.
    url.setHost(database + QLatin1Char('.') + QLatin1String(ServiceHosts::crashDomain), QUrl::StrictMode);
    url.setPath(QStringLiteral("/post/bp/crash/postBP.php"));
    // The dot needs its own test, since "a.b" in front of the domain would still make a valid
    // host.
    if (database.isEmpty() || database.contains(QLatin1Char('.')) || !url.isValid()) {
        qCCritical(lcMonitor) << "No crash-report address for the database" << database;
        emit networkError();
        return;
    }
    QNetworkRequest request(QUrl(ServiceOrigin::apply(url.toString())));
    request.setHeader(QNetworkRequest::UserAgentHeader, QByteArrayLiteral("Breakpad/1.0 (Windows)"));
    request.setRawHeader("Cache-Control", "no-cache");
    QNetworkReply* reply = m_network->post(request, m_multiPart);
    // The guarded pointer turns null once the reply is deleted, so sendReport() and cancelReport()
    // can test it at any time.
    m_reply = reply;
    connect(reply, &QNetworkReply::uploadProgress, this, &Reporter::progress);
    connect(reply, &QNetworkReply::errorOccurred, this, &Reporter::replyError);
    connect(reply, &QNetworkReply::sslErrors, this, &Reporter::sslErrors);
    connect(reply, &QNetworkReply::finished, this, &Reporter::replyFinished);
}

void Reporter::replyError()
{
    auto* reply = qobject_cast<QNetworkReply*>(sender());
    if (!reply)
        return;
    qCCritical(lcMonitor) << reply->error() << reply->errorString()
                          << reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt()
                          << reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString()
                          << reply->readAll();
    emit networkError();
}

// A certificate error ends the upload: the report goes only to a host the system trusts.
void Reporter::sslErrors(const QList<QSslError>& errors)
{
    // Nothing here calls ignoreSslErrors(), so Qt fails the request and replyError() reports it.
    qCDebug(lcMonitor) << "TLS errors on the crash upload";
    for (const QSslError& error : errors)
        qCWarning(lcMonitor) << error.errorString();
}

// Runs after success and failure alike. A failure is only logged, as replyError() has already told
// the user, and the dump stays on disk for another attempt.
void Reporter::replyFinished()
{
    auto* reply = qobject_cast<QNetworkReply*>(sender());
    if (!reply)
        return;
    if (reply->error() == QNetworkReply::NoError) {
        qCDebug(lcMonitor) << reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt()
                           << reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString()
                           << reply->readAll();
        // Only the dump that went out, as checked when the report was built.
        const QString dumpPath = m_attachmentsCreator->arguments.dumpPath;
        if (!dumpPath.isEmpty() && QFile::exists(dumpPath))
            QFile::remove(dumpPath);
        emit reportSent();
    } else {
        qCWarning(lcMonitor) << QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(reply->error())
                             << reply->errorString();
    }
    // The reply is still emitting its signal, so it may not be deleted directly.
    reply->deleteLater();
}

void Reporter::cancelReport()
{
    qCDebug(lcMonitor) << "Restart app:" << m_restartApplication;
    // Aborting still leads to replyFinished(), which releases the reply.
    if (m_reply)
        m_reply->abort();
    finish();
}

void Reporter::finish()
{
    clearReport();
    // The reset choice counts only together with a restart; when quitting it is dropped.
    if (m_restartApplication)
        emit restart(m_resetApplication ? QStringLiteral("-cleanup") : QString());
    else
        emit quit();
}
