#pragma once

#include "requests/abstracthttprequest.h"

#include <QJsonObject>
#include <QList>
#include <QSize>
#include <QUrl>

// One page of animated GIFs from the public GIF service: the trending ones, those that
// match a search text, or those with given ids. Each hit becomes a sticker object that
// the GIF picker and the chat's sticker events read through the static readers. The
// service is not ours: the request carries none of the service session's headers.
class GiphyStickersRequest : public AbstractHttpRequest
{
    Q_OBJECT

public:
    enum Mode {
        Trending = 0,
        Search = 1,
        ByIds = 2,
    };
    Q_ENUM(Mode)

    GiphyStickersRequest(int mode, SessionManager* session);

    void setSearchText(const QString& searchText);
    void setLanguage(const QString& language);
    // Comma-separated GIF ids.
    void setIds(const QString& ids);
    // Hits per page; 20 unless set.
    void setLimit(int limit);
    // Index of the first hit, the number of hits already held.
    void setOffset(int offset);

    QString searchText() const;
    QString language() const;
    QString ids() const;
    int limit() const;
    int offset() const;

    // One sticker object per hit, in reply order.
    QList<QJsonObject> stickers() const;

    // Readers of a sticker object; missing numbers read as 0.
    static QString stickerId(const QJsonObject& sticker);
    static QString stickerHash(const QJsonObject& sticker);
    static QUrl originalUrl(const QJsonObject& sticker);
    static QSize originalSize(const QJsonObject& sticker);
    static int originalFileSize(const QJsonObject& sticker);
    static QUrl downsampledUrl(const QJsonObject& sticker);
    static QSize downsampledSize(const QJsonObject& sticker);

public slots:
    void sendRequest() override;

protected:
    void asynchronousParse(const QByteArray& data) override;

private:
    QString m_apiKey;
    QString m_searchText;
    QString m_language;
    QString m_ids;
    int m_limit = 20;
    int m_offset = 0;
    QList<QJsonObject> m_stickers;
};
