#pragma once

#include <QWidget>

class QLabel;

// The notice over an empty timeline while a private session runs.
class PrivateSessionOverlay : public QWidget
{
    Q_OBJECT

public:
    explicit PrivateSessionOverlay(QWidget* parent = nullptr);

    void setTexts(const QString& title, const QString& text);
    QString title() const;
    QString text() const;

private:
    QLabel* m_title;
    QLabel* m_text;
};
