#pragma once

#include <QModelIndex>
#include <QPixmap>
#include <QPointer>
#include <QUrl>
#include <QWidget>

class GiphyStickersManager;
class PictureLoader;
class QMovie;

// One cell of the GIF picker: a spinner while its preview loads and is read, then its first frame,
// played while the pointer rests on it, or the broken picture when the download failed (hovering
// it tries again). A preview already in the GIF folder is never downloaded again.
class GiphyItemWidget : public QWidget
{
    Q_OBJECT

public:
    GiphyItemWidget(GiphyStickersManager* manager, QWidget* parent);

    bool isLoading() const { return m_loading; }
    bool isBroken() const { return m_broken; }
    QMovie* movie() const { return m_movie; }
    QUrl previewUrl() const { return m_previewUrl; }

public slots:
    void setModelIndex(QModelIndex index);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private slots:
    void showFrame();
    void previewReady(QUrl url);
    void previewFailed(QUrl url);
    void previewRead(const QString& path, const QImage& image);

private:
    void showSpinner();
    void showPixmap(QPixmap frame);
    void download();

    QPointer<GiphyStickersManager> m_manager;
    QMovie* m_movie = nullptr;
    PictureLoader* m_loader = nullptr;
    QPixmap m_frame;
    // The preview's first frame, read on the pool; shown whenever it does not play.
    QPixmap m_still;
    QUrl m_previewUrl;
    QString m_hash;
    QString m_localPath;
    bool m_broken = false;
    bool m_loading = true;
};
