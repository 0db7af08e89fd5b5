#pragma once

#include "requests/feedbackrequest.h"

#include <QStringList>

// A bug report for the feedback service: the user's description, the environment, the
// report archive and attached files, as far as the size limit allows.
class BugReportRequest : public FeedbackRequest
{
    Q_OBJECT

public:
    enum class BugProbability {
        NONE = 0,
        P0 = 1,
        P1 = 2,
        P2 = 3,
        P3 = 4,
        P4 = 5,
        P5 = 6,
        NOT_SET = 7,
        UNKNOWN = 8,
    };
    Q_ENUM(BugProbability)

    enum class BugSeverity {
        NONE = 0,
        S1 = 1,
        S2 = 2,
        S3 = 3,
        NOT_SET = 4,
        UNKNOWN = 5,
    };
    Q_ENUM(BugSeverity)

    enum class BugPriority {
        BLOCKER = 0,
        CRITICAL = 1,
        MAJOR = 2,
        MINOR = 3,
        TRIVIAL = 4,
        UNKNOWN = 5,
    };
    Q_ENUM(BugPriority)

    enum class OperatingSystem {
        WINDOWS = 0,
        MAC_OS_X = 1,
        IOS = 2,
        ANDROID = 3,
        LINUX = 4,
        UNKNOWN = 5,
    };
    Q_ENUM(OperatingSystem)

    explicit BugReportRequest(SessionManager* session);

    void setAccountId(const QString& accountId);
    void setAdditionalInfo(const QString& additionalInfo);
    void setDescription(const QString& description);
    void setStepsToReproduce(const QString& stepsToReproduce);
    void setEmail(const QString& email);
    void setExpectedBehavior(const QString& expectedBehavior);
    void setRealName(const QString& realName);
    void setSummary(const QString& summary);
    void setUserName(const QString& userName);
    // Files sent as parts of their own while the size limit allows; missing and
    // unreadable ones are left out.
    void setAttachments(const QStringList& paths);
    // The report archive (ZIP).
    void setArchive(const QByteArray& archive);
    void setBugProbability(BugProbability probability);
    void setBugSeverity(BugSeverity severity);
    void setPriority(BugPriority priority);
    // Bytes that the JSON, the archive and the attachments may take together; with 0
    // the report goes with its JSON part only.
    void setSizeLimit(qint64 bytes);

public slots:
    void sendRequest() override;

private:
    QByteArray reportJson() const;

    QString m_accountId;
    QString m_additionalInfo;
    QString m_description;
    QString m_stepsToReproduce;
    QString m_email;
    QString m_expectedBehavior;
    QString m_realName;
    QString m_summary;
    QString m_userName;
    QStringList m_attachments;
    QByteArray m_archive;
    BugProbability m_bugProbability = BugProbability::UNKNOWN;
    BugSeverity m_bugSeverity = BugSeverity::UNKNOWN;
    BugPriority m_priority = BugPriority::UNKNOWN;
    qint64 m_sizeLimit = 0;
};
