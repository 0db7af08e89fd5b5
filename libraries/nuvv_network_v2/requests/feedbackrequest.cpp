/*
 * Builds the parts of a multipart form and posts them to the feedback service. Derived requests
 * make their parts with the static helpers, put the machine's details into a JSON part through
 * environmentJson(), and hand the finished form to postForm(). From that call on the form is no
 * longer the caller's: it is either deleted at once or owned by the network reply.
 */
#include "requests/feedbackrequest.h"

#include "backendserverenvironment.h"
#include "sessionmanager.h"

#include <QHttpMultiPart>
#include <QNetworkAccessManager>

namespace {

// A name inside the quotes of a Content-Disposition value: quotes and line breaks are
// percent-encoded as browsers do, so a file name cannot end the header or add one.
QString quotedName(QString name)
{
    // For example, a"b.zip comes out as "a%22b.zip", with the outer quotes added here.
    name.replace(QLatin1Char('"'), QLatin1String("%22"));
    name.replace(QLatin1Char('\r'), QLatin1String("%0D"));
    name.replace(QLatin1Char('\n'), QLatin1String("%0A"));
    return QLatin1Char('"') + name + QLatin1Char('"');
}

} // namespace

FeedbackRequest::FeedbackRequest(SessionManager* session, const QString& path, int requestType)
    : AbstractHttpRequest(session, BackendServerEnvironment::Feedback, path, requestType)
{
}

void FeedbackRequest::setEnvironment(const FeedbackEnvironment& environment)
{
    m_environment = environment;
}

QString FeedbackRequest::notAvailable()
{
    return QStringLiteral("N/A");
}

QString FeedbackRequest::orNotAvailable(const QString& text)
{
    return text.isEmpty() ? notAvailable() : text;
}

QJsonObject FeedbackRequest::environmentJson(const QString& operatingSystem) const
{
    // Only multimedia and webcam fall back to the "N/A" text when empty; the other details go out
    // as they were set, even if empty. Virus protection is not part of FeedbackEnvironment, so it
    // is sent as "N/A" every time.
    return QJsonObject{
        {QStringLiteral("communications"), m_environment.communications},
        {QStringLiteral("deviceModel"), m_environment.deviceModel},
        {QStringLiteral("mainCircuitBoard"), m_environment.mainCircuitBoard},
        {QStringLiteral("memory"), m_environment.memory},
        {QStringLiteral("multimedia"), orNotAvailable(m_environment.multimedia)},
        {QStringLiteral("network"), m_environment.network},
        {QStringLiteral("processor"), m_environment.processor},
        {QStringLiteral("virusProtection"), notAvailable()},
        {QStringLiteral("webcam"), orNotAvailable(m_environment.webcam)},
        {QStringLiteral("operatingSystem"), operatingSystem},
    };
}

QHttpPart FeedbackRequest::formPart(const QString& name, const QString& fileName, const QByteArray& contentType)
{
    // With the name "file" and the file name a.zip this gives form-data; name="file";
    // filename="a.zip". Without a file name the last item is left out, which makes it a plain form
    // field.
    QString disposition = QStringLiteral("form-data; name=") + quotedName(name);
    if (!fileName.isEmpty())
        disposition += QStringLiteral("; filename=") + quotedName(fileName);
    QHttpPart part;
    part.setHeader(QNetworkRequest::ContentDispositionHeader, disposition.toUtf8());
    if (!contentType.isEmpty())
        part.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
    return part;
}

QHttpPart FeedbackRequest::jsonPart(const QString& name, const QByteArray& json)
{
    QHttpPart part = formPart(name);
    part.setBody(json);
    return part;
}

QHttpPart FeedbackRequest::archivePart(const QString& fileName, const QByteArray& archive)
{
    QHttpPart part = formPart(QStringLiteral("file"), fileName, QByteArrayLiteral("application/zip"));
    part.setBody(archive);
    return part;
}

void FeedbackRequest::postForm(QHttpMultiPart* form)
{
    // No reply will exist to own the form on this path, so it has to be deleted here.
    if (!readyToSend()) {
        delete form;
        return;
    }
    QNetworkReply* reply =
        session()->networkAccessManager()->post(createRequest(QString(), QStringLiteral("application/json")), form);
    // The network manager reads the form while it sends, after this method has returned. As a
    // child of the reply the form lives exactly long enough and is freed with it.
    form->setParent(reply);
    setNetworkReply(reply);
}
