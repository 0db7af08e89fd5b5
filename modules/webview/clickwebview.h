#pragma once

#include "mainwindow/zubbcast/adsurface.h"

#include <QPointer>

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
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // The least the web engine scales a page to.
    static constexpr qreal minimumZoom = 0.25;

    void fitPage();
    // A page nobody can see, hidden or in a minimised window, is frozen: its scripts' timers
    // and animations stop until it shows again.
    void followVisibility();

    QWebEngineView* m_view;
    // The window whose minimising is followed.
    QPointer<QWidget> m_window;
    QString m_hoveredLink;
};
