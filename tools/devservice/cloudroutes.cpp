#include "credentials.h"
#include "devrestservice.h"
#include "resterror.h"
#include "restrequest.h"

#include <QCryptographicHash>

namespace {

// The objects of the cloud storage in the database, inside the request's transaction.
class StoredCloudObjects : public NuvvTest::CloudObjectStore
{
public:
    explicit StoredCloudObjects(DevDatabase::Transaction& db)
        : m_db(db)
    {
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
};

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
    add("POST", QStringLiteral("/mediashare/accounts/([^/]+)/s3/upload"), [this](RestRequest& request) {
        request.requireOwnAccount(0);
        const QJsonObject body = request.bodyObject();
        const QString conversation = RestRequest::text(body, QStringLiteral("conversationId"));
        const QString fileName = RestRequest::text(body, QStringLiteral("fileName"));
        RestRequest::text(body, QStringLiteral("contentType"));
        RestRequest::optionalBool(body, QStringLiteral("incognito"), false);
        if (conversation.isEmpty() || fileName.isEmpty())
            RestError::raise(400, QStringLiteral("fields \"conversationId\" and \"fileName\" must not be empty"));
        return jsonAnswer(m_cloud.form(request.accountId, conversation, fileName));
    });

    // Cloud storage takes no token: the signed form is the permission, and the client
    // fetches objects with a bare request.
    addOpen("POST", NuvvTest::CloudStorage::storagePath(), [this](RestRequest& request) {
        StoredCloudObjects objects(request.db);
        return m_cloud.storeAnswer(request.http, objects);
    });
    addOpen("GET", NuvvTest::CloudStorage::storagePath() + QStringLiteral("(.+)"), [this](RestRequest& request) {
        StoredCloudObjects objects(request.db);
        return m_cloud.objectAnswer(request.captures.at(0), objects);
    });
}
