#pragma once

#include "mainwindow/zubbcast/adsurface.h"

class QWebEngineView;

// The ad surface on a Qt WebEngine view, which fills it.
class ClickWebView : public AdSurface
{
    Q_OBJECT

public:
    explicit ClickWebView(QWidget* parent = nullptr);

    void setPageHtml(const QString& html) override;
    QUrl requestedUrl() const override;
    QString hoveredLink() const override { return m_hoveredLink; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // The least the web engine scales a page to.
    static constexpr qreal minimumZoom = 0.25;

    void fitPage();

    QWebEngineView* m_view;
    QString m_hoveredLink;
};
