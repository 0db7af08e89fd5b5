#pragma once

#include "home/homescreenitemwidget.h"

class Button;
class QLabel;

// The inequality card: an explanatory text cut to whole lines and a "Read more…" link to
// the service's page.
class InequalityWidget : public HomeScreenItemWidget
{
    Q_OBJECT

public:
    explicit InequalityWidget(QWidget* parent = nullptr);

    // `text` in as many whole lines of `rect` as fit, the last one ending in "…" when the
    // rest does not fit; empty when not even one line fits.
    static QString fittedText(const QString& text, const QRect& rect, const QFont& font);

    bool eventFilter(QObject* watched, QEvent* event) override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void refitText();

    QString m_text;
    QLabel* m_textLabel;
    Button* m_readMoreButton;
    QWidget* m_content;
};
