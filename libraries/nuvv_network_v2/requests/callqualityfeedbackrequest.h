#pragma once

#include "requests/feedbackrequest.h"

#include <QStringList>

// The user's rating of a finished call for the feedback service, with the issues they
// ticked, the call's participants and times, the environment and the log archive.
class CallQualityFeedbackRequest : public FeedbackRequest
{
    Q_OBJECT

public:
    enum class RatingType {
        UNKNOWN = 0,
        BAD = 1,
        GOODENOUGH = 2,
        ZUBB = 3,
    };
    Q_ENUM(RatingType)

    enum class CallType {
        UNKNOWN = 0,
        AUDIO = 1,
        VIDEO = 2,
        PAID = 3,
    };
    Q_ENUM(CallType)

    enum class OperatingSystem {
        UNKNOWN = 0,
        WINDOWS = 1,
        MAC_OS_X = 2,
        IOS = 3,
        ANDROID = 4,
        LINUX = 5,
    };
    Q_ENUM(OperatingSystem)

    explicit CallQualityFeedbackRequest(SessionManager* session);

    void setAccountId(const QString& accountId);
    void setRealName(const QString& realName);
    void setUserName(const QString& userName);
    void setInitiator(const QString& initiator);
    void setOtherAudioIssues(const QString& issues);
    void setOtherVideoIssues(const QString& issues);
    // Two participants make a one-to-one call.
    void setParticipants(const QStringList& participants);
    void setAudioIssues(const QStringList& issues);
    void setVideoIssues(const QStringList& issues);
    // The log archive (ZIP); left out when it would make the upload 20 MiB or more.
    void setArchive(const QByteArray& archive);
    void setRating(RatingType rating);
    void setCallType(CallType callType);
    // Seconds since the epoch.
    void setCallStartTime(qint64 seconds);
    void setCallEndTime(qint64 seconds);

public slots:
    void sendRequest() override;

private:
    QByteArray feedbackJson() const;

    QString m_accountId;
    QString m_realName;
    QString m_userName;
    QString m_initiator;
    QString m_otherAudioIssues;
    QString m_otherVideoIssues;
    QStringList m_participants;
    QStringList m_audioIssues;
    QStringList m_videoIssues;
    QByteArray m_archive;
    RatingType m_rating = RatingType::UNKNOWN;
    CallType m_callType = CallType::UNKNOWN;
    qint64 m_callStartTime = 0;
    qint64 m_callEndTime = 0;
};
