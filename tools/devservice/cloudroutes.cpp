#include "credentials.h"
#include "devrestservice.h"
#include "resterror.h"
#include "restrequest.h"

#include <QCryptographicHash>

#include <functional>

namespace {

using RunningPrivateSession = std::function<QString(const QString& username, const QString& peer)>;

// The objects of the cloud storage in the database, inside the request's transaction.
class StoredCloudObjects : public NuvvTest::CloudObjectStore
{
public:
    StoredCloudObjects(DevDatabase::Transaction& db, const RunningPrivateSession& runningPrivateSession)
        : m_db(db)
        , m_runningPrivateSession(runningPrivateSession)
    {
    }

    // A private session's form stores only while that session runs. The end removes what
    // was stored before it, in a transaction after this one.
    bool takesUploadOf(const QString& key) override
    {
        const QList<QVariantList> rows =
            m_db.query("SELECT session, username, peer FROM private_uploads WHERE key = ?", {key});
        if (rows.isEmpty())
            return true;
        const QVariantList& row = rows.first();
        return m_runningPrivateSession
            && m_runningPrivateSession(row.at(1).toString(), row.at(2).toString()) == row.at(0).toString();
    }

    void put(const QString& key, const QByteArray& bytes, const QString& contentType) override
    {
        // The signed policy let only keys under the poster's account id through.
        m_db.exec("INSERT OR REPLACE INTO cloud_objects (key, account_id, content_type, md5, stored, bytes) "
                  "VALUES (?, ?, ?, ?, ?, ?)",
                  {key, key.section(QLatin1Char('/'), 0, 0), contentType,
                   QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex()),
                   DevRestService::now(), bytes});
    }

    bool get(const QString& key, QByteArray* bytes) override
    {
        const QVariant stored = m_db.value("SELECT bytes FROM cloud_objects WHERE key = ?", {key});
        if (stored.isNull())
            return false;
        *bytes = stored.toByteArray();
        return true;
    }

private:
    DevDatabase::Transaction& m_db;
    const RunningPrivateSession& m_runningPrivateSession;
};

// No private session outlives the service: the files of those it ran are gone at its start.
void removePrivateUploads(DevDatabase::Transaction& db, const QString& session = QString())
{
    if (session.isEmpty()) {
        db.exec("DELETE FROM cloud_objects WHERE key IN (SELECT key FROM private_uploads)");
        // Forms that can no longer be posted need no record.
        db.exec("DELETE FROM private_uploads WHERE expires < ?", {DevRestService::now()});
        return;
    }
    db.exec("DELETE FROM cloud_objects WHERE key IN (SELECT key FROM private_uploads WHERE session = ?)", {session});
}

} // namespace

QByteArray DevRestService::cloudSecret(DevDatabase& database)
{
    DevDatabase::Transaction db(database);
    QString secret = db.value("SELECT value FROM settings WHERE name = 'cloud_secret'").toString();
    if (secret.isEmpty()) {
        secret = Credentials::newToken();
        db.exec("INSERT INTO settings (name, value) VALUES ('cloud_secret', ?)", {secret});
    }
    db.commit();
    return secret.toLatin1();
}

void DevRestService::addCloudRoutes()
{
    {
        DevDatabase::Transaction db(m_database);
        removePrivateUploads(db);
        db.commit();
    }

    // A form asked for as private ("incognito") belongs to the private session that runs
    // in the conversation; without one there is no private upload.
    add("POST", QStringLiteral("/mediashare/accounts/([^/]+)/s3/upload"), [this](RestRequest& request) {
        request.requireOwnAccount(0);
        const QJsonObject body = request.bodyObject();
        const QString conversation = RestRequest::text(body, QStringLiteral("conversationId"));
        const QString fileName = RestRequest::text(body, QStringLiteral("fileName"));
        RestRequest::text(body, QStringLiteral("contentType"));
        const bool incognito = RestRequest::optionalBool(body, QStringLiteral("incognito"), false);
        if (conversation.isEmpty() || fileName.isEmpty())
            RestError::raise(400, QStringLiteral("fields \"conversationId\" and \"fileName\" must not be empty"));
        const QJsonObject form = m_cloud.form(request.accountId, conversation, fileName);
        if (incognito) {
            const QString session = m_options.runningPrivateSession
                ? m_options.runningPrivateSession(request.username, conversation)
                : QString();
            if (session.isEmpty())
                RestError::raise(409, QStringLiteral("no private session runs with %1").arg(conversation));
            request.db.exec("INSERT INTO private_uploads (key, session, username, peer, expires) VALUES (?, ?, ?, ?, ?)",
                            {form.value(QStringLiteral("key")).toString(), session, request.username, conversation,
                             now() + m_options.formLifetimeMs});
        }
        return jsonAnswer(form);
    });

    // Cloud storage takes no token: the signed form is the permission, and the client
    // fetches objects with a bare request.
    addOpen("POST", NuvvTest::CloudStorage::storagePath(), [this](RestRequest& request) {
        StoredCloudObjects objects(request.db, m_options.runningPrivateSession);
        return m_cloud.storeAnswer(request.http, objects);
    });
    addOpen("GET", NuvvTest::CloudStorage::storagePath() + QStringLiteral("(.+)"), [this](RestRequest& request) {
        StoredCloudObjects objects(request.db, m_options.runningPrivateSession);
        return m_cloud.objectAnswer(request.captures.at(0), objects);
    });
}

void DevRestService::privateSessionEnded(const QString& session)
{
    DevDatabase::Transaction db(m_database);
    removePrivateUploads(db, session);
    db.commit();
}
