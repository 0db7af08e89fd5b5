/*
 * Collects a bug report through its setters and posts it as one multipart form. The setters just
 * store values, so they have to be called before sendRequest(), which builds the JSON from them
 * and then fills the remaining size budget with the archive and the attachments. Whatever does not
 * fit is dropped silently and the rest still goes out.
 */
#include "requests/bugreportrequest.h"

#include "talk/jsonvalue.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QHttpMultiPart>
#include <QJsonDocument>
#include <QMimeDatabase>

BugReportRequest::BugReportRequest(SessionManager* session)
    : FeedbackRequest(session, QStringLiteral("/bug-report"), BugReport)
{
}

void BugReportRequest::setAccountId(const QString& accountId)
{
    m_accountId = accountId;
}

void BugReportRequest::setAdditionalInfo(const QString& additionalInfo)
{
    m_additionalInfo = additionalInfo;
}

void BugReportRequest::setDescription(const QString& description)
{
    m_description = description;
}

void BugReportRequest::setStepsToReproduce(const QString& stepsToReproduce)
{
    m_stepsToReproduce = stepsToReproduce;
}

void BugReportRequest::setEmail(const QString& email)
{
    m_email = email;
}

void BugReportRequest::setExpectedBehavior(const QString& expectedBehavior)
{
    m_expectedBehavior = expectedBehavior;
}

void BugReportRequest::setRealName(const QString& realName)
{
    m_realName = realName;
}

void BugReportRequest::setSummary(const QString& summary)
{
    m_summary = summary;
}

void BugReportRequest::setUserName(const QString& userName)
{
    m_userName = userName;
}

void BugReportRequest::setAttachments(const QStringList& paths)
{
    m_attachments = paths;
}

void BugReportRequest::setArchive(const QByteArray& archive)
{
    m_archive = archive;
}

void BugReportRequest::setBugProbability(BugProbability probability)
{
    m_bugProbability = probability;
}

void BugReportRequest::setBugSeverity(BugSeverity severity)
{
    m_bugSeverity = severity;
}

void BugReportRequest::setPriority(BugPriority priority)
{
    m_priority = priority;
}

void BugReportRequest::setSizeLimit(qint64 bytes)
{
    m_sizeLimit = bytes;
}

// Every text field goes through orNotAvailable(), so an unset one keeps its key in the report. The
// three ratings go out as UNKNOWN unless set.
QByteArray BugReportRequest::reportJson() const
{
    using talk::json::fromEnum;
    const QJsonObject report{
        {QStringLiteral("accountId"), orNotAvailable(m_accountId)},
        {QStringLiteral("additionalInfo"), orNotAvailable(m_additionalInfo)},
        {QStringLiteral("description"), orNotAvailable(m_description)},
        {QStringLiteral("email"), orNotAvailable(m_email)},
        {QStringLiteral("expectedBehavior"), orNotAvailable(m_expectedBehavior)},
        {QStringLiteral("realName"), orNotAvailable(m_realName)},
        {QStringLiteral("stepsToReproduce"), orNotAvailable(m_stepsToReproduce)},
        {QStringLiteral("summary"), orNotAvailable(m_summary)},
        {QStringLiteral("userName"), orNotAvailable(m_userName)},
        {QStringLiteral("applicationVersion"), QCoreApplication::applicationVersion()},
        {QStringLiteral("bugProbability"), fromEnum(m_bugProbability)},
        {QStringLiteral("bugSeverity"), fromEnum(m_bugSeverity)},
        {QStringLiteral("priority"), fromEnum(m_priority)},
        // The program runs on Linux: the service files the report under that component.
        {QStringLiteral("component"), QStringLiteral("linux")},
        // The service spells the key so.
        {QStringLiteral("reciveNotifications"), false},
        {QStringLiteral("environment"), environmentJson(fromEnum(OperatingSystem::LINUX))},
    };
    return QJsonDocument(report).toJson(QJsonDocument::Compact);
}

// The order of the parts is their priority: the JSON goes out whatever its size, then the archive,
// then the attachments in list order.
void BugReportRequest::sendRequest()
{
    auto* form = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    const QByteArray json = reportJson();
    form->append(jsonPart(QStringLiteral("bug-report"), json));

    // Negative when the JSON alone exceeds the limit; then nothing else fits, not even an empty
    // file.
    qint64 budget = m_sizeLimit - json.size();
    // The archive has to leave at least one byte, while an attachment may use up the budget. With
    // a limit of 1000 and 300 bytes of JSON, 700 are left: an archive of 700 is left out, an
    // attachment of 700 is sent.
    if (budget - m_archive.size() > 0) {
        form->append(archivePart(QStringLiteral("report.zip"), m_archive));
        budget -= m_archive.size();
    }

    const QMimeDatabase mimeDatabase;
    for (int i = 0; i < m_attachments.size(); ++i) {
        const QFileInfo info(m_attachments.at(i));
        // A file that is too large does not end the loop, as a later one may fit. With 700 bytes
        // left, files of 500, 300 and 150 go out as file_1 and file_3.
        if (!info.isFile() || info.size() > budget)
            continue;
        // The form owns the file, because the part does not and the data is read after this method
        // has returned.
        auto* file = new QFile(info.filePath(), form);
        if (!file->open(QIODevice::ReadOnly)) {
            // Deleting it also takes it off the form's children, so no unopened file stays until
            // the form goes.
            delete file;
            continue;
        }
        // Parts are numbered by list position, so a skipped file leaves a gap.
        QHttpPart filePart = formPart(QStringLiteral("file_%1").arg(i + 1), info.fileName(),
                                      mimeDatabase.mimeTypeForFile(info).name().toUtf8());
        filePart.setBodyDevice(file);
        form->append(filePart);
        // Only files that were really added count, so an unreadable one takes no room from those
        // after it.
        budget -= info.size();
    }
    postForm(form);
}
