#pragma once

#include <QUrl>
#include <QWidget>

// The ad banner's web surface. A left click on a link (or anywhere on a page loaded from
// HTML text) is reported as linkClicked instead of navigating, and no context menu shows.
// The web engine behind it lives in the module nuvv_webview, loaded when the first surface
// is made: the windows before it map none of the engine's libraries.
class AdSurface : public QWidget
{
    Q_OBJECT

public:
    // Null, with `error` set, when the module cannot be loaded. Needs the shared OpenGL
    // context (AdWebView::webEngineAvailable).
    static AdSurface* create(QWidget* parent, QString* error = nullptr);

    // Loads `html` under the program's own http origin.
    virtual void setPageHtml(const QString& html) = 0;
    // The address of the page asked for last; empty before the first.
    virtual QUrl requestedUrl() const = 0;
    virtual QString hoveredLink() const = 0;

    // The standard leaderboard banner: laid out centred, the surface takes this width where
    // the window has it.
    QSize sizeHint() const override;

signals:
    void linkClicked(const QString& link);
    void loadFinished(bool ok);

protected:
    using QWidget::QWidget;
};
