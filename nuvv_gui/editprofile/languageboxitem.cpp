/*
 * Builds a chip from an elided language name and a close button. The chip does not remove itself:
 * a click is passed on as closeButtonClicked, and the owner drops the chip and its code.
 */
#include "editprofile/languageboxitem.h"

#include "widgets/button.h"
#include "widgets/elidedlabel.h"
#include "widgets/widgetutils.h"

#include <QHBoxLayout>

LanguageBoxItem::LanguageBoxItem(const QString& iso, const QString& lang, QWidget* parent)
    : RoundedRectWidget(WidgetUtils::AllCorners, parent)
    , m_iso(iso)
    , m_label(new ElidedLabel(lang, this))
{
    setObjectName(QStringLiteral("LanguageBoxItem"));
    setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Expanding);
    setFocusPolicy(Qt::StrongFocus);
    WidgetUtils::setBackgroundColor(this, QColor(QStringLiteral("#5dc9ff")));

    auto* close = new Button(QIcon(QStringLiteral(":/nuvv_gui/widgets/resources/clear.svg")), Button::Blue, this);
    close->setObjectName(QStringLiteral("closeButton"));
    close->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    close->setFixedWidth(24);
    close->setIconSize(QSize(12, 12));
    connect(close, &Button::clicked, this, &LanguageBoxItem::closeButtonClicked);
    // The chip takes the close button's rounding, the button's default.
    setRadius(5);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(m_label);
    layout->addWidget(close);
}

QString LanguageBoxItem::languageText() const
{
    // The label is watched by a QPointer, so a label destroyed before the chip gives an empty text
    // here.
    return m_label ? m_label->text() : QString();
}

// Only the code changes. The object name, by which the picker finds a chip on Backspace, stays as
// it was.
void LanguageBoxItem::setItemIsoText(const QString& iso)
{
    m_iso = iso;
}

void LanguageBoxItem::setItemLanguageText(const QString& lang)
{
    if (m_label)
        m_label->setText(lang);
}
