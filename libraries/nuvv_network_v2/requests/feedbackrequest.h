#pragma once

#include "requests/abstracthttprequest.h"

#include <QJsonObject>

class QHttpMultiPart;
class QHttpPart;

// What the feedback owners tell about the machine, from the system details.
struct FeedbackEnvironment
{
    QString communications;
    QString deviceModel;
    QString mainCircuitBoard;
    QString memory;
    QString multimedia;
    QString network;
    QString processor;
    QString webcam;
};

// Base of the feedback uploads: multipart form posts to the feedback service that carry
// one JSON part with the machine's environment, and files.
class FeedbackRequest : public AbstractHttpRequest
{
    Q_OBJECT

public:
    void setEnvironment(const FeedbackEnvironment& environment);

    // The text the service wants instead of an empty one.
    static QString notAvailable();

protected:
    FeedbackRequest(SessionManager* session, const QString& path, int requestType);

    static QString orNotAvailable(const QString& text);
    // The environment object, naming the operating system by `operatingSystem`.
    QJsonObject environmentJson(const QString& operatingSystem) const;
    // A form-data part; a file part has a file name, and a content type when given.
    static QHttpPart formPart(const QString& name, const QString& fileName = QString(),
                              const QByteArray& contentType = QByteArray());
    // The JSON part, without a content type of its own.
    static QHttpPart jsonPart(const QString& name, const QByteArray& json);
    // The archive part: a ZIP file named `fileName` under the name "file".
    static QHttpPart archivePart(const QString& fileName, const QByteArray& archive);
    // Posts the form, which the reply then owns. Without a session the form is dropped
    // and the request fails.
    void postForm(QHttpMultiPart* form);

private:
    FeedbackEnvironment m_environment;
};
