#pragma once

#include <QStaticText>
#include <QWidget>

// The heading above a group of controls on a settings page: the text on a light band
// that interrupts a thin line running across the page.
class SettingsSectionWidget : public QWidget
{
    Q_OBJECT

public:
    explicit SettingsSectionWidget(QWidget* parent = nullptr);
    SettingsSectionWidget(const QString& text, QWidget* parent);

public slots:
    void setText(const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QStaticText m_text;
};
