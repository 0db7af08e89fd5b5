#pragma once

#include "widgets/roundedrectwidget.h"

#include <QPointer>

class ElidedLabel;

// One chosen language of the picker: its name on a blue chip with a close button.
class LanguageBoxItem : public RoundedRectWidget
{
    Q_OBJECT

public:
    LanguageBoxItem(const QString& iso, const QString& lang, QWidget* parent = nullptr);

    QString isoCode() const { return m_iso; }
    QString languageText() const;

signals:
    void closeButtonClicked();

public slots:
    void setItemIsoText(const QString& iso);
    void setItemLanguageText(const QString& lang);

private:
    QString m_iso;
    QPointer<ElidedLabel> m_label;
};
