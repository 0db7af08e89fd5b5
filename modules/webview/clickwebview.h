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

private:
    QWebEngineView* m_view;
    QString m_hoveredLink;
};
