#pragma once

#include <QString>
#include <QWebEngineView>

// The ad banner's web surface. It reports a left click on a link (or anywhere on a page
// loaded from HTML text) as linkClicked instead of navigating, and shows no context menu.
class ClickWebView : public QWebEngineView
{
    Q_OBJECT

public:
    explicit ClickWebView(QWidget* parent = nullptr);

    // Loads `html` under the program's own http origin.
    void setPageHtml(const QString& html);
    QString hoveredLink() const { return m_hoveredLink; }

signals:
    void linkClicked(const QString& link);
    void loadFinished(bool ok);

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QString m_hoveredLink;
};
