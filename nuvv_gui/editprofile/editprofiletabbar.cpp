/*
 * Builds a row of three checkable buttons and reports the chosen one by its ViewType value. A
 * user's click and a caller's request both end in setCurrentIndex, which checks the button and
 * then emits currentIndexChanged. Checking a button from code does not raise idClicked, so the
 * slot is not entered a second time.
 */
#include "editprofile/editprofiletabbar.h"

#include "widgets/button.h"

#include <QButtonGroup>
#include <QHBoxLayout>

EditProfileTabBar::EditProfileTabBar(QWidget* parent)
    : QWidget(parent)
    , m_group(new QButtonGroup(this))
{
    setObjectName(QStringLiteral("EditProfileTabBar"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    setFixedHeight(50);

    // A light face with a magenta band along the bottom tenth.
    QLinearGradient checked(0, 0, 0, 1);
    // Positions run from 0 to 1 over the button's box: at a height of 50 the band starts at 45 and
    // takes the last 5 pixels. The stop just past 0.9 keeps its edge sharp.
    checked.setCoordinateMode(QGradient::ObjectBoundingMode);
    checked.setColorAt(0, QColor(QStringLiteral("#ebf5f9")));
    checked.setColorAt(0.9, QColor(QStringLiteral("#ebf5f9")));
    checked.setColorAt(0.900001, QColor(QStringLiteral("#DF0074")));
    checked.setColorAt(1, QColor(QStringLiteral("#DF0074")));

    struct Tab
    {
        QString text;
        const char* name;
        const char* icon;
        QSize iconSize;
        ViewType id;
    };
    const Tab tabs[] = {
        {tr("Edit profile"), "gearBtn", ":/nuvv_gui/widgets/resources/gear.svg", QSize(16, 16), Settings},
        {tr("Friends view"), "groupBtn", ":/nuvv_gui/widgets/resources/group.svg", QSize(21, 16), Friend},
        {tr("Public view"), "globeBtn", ":/nuvv_gui/widgets/resources/globe.svg", QSize(16, 16), Public},
    };
    QFont bold;
    for (const Tab& tab : tabs) {
        auto* button = new Button(tab.text, Button::Grey, this);
        button->setObjectName(QString::fromLatin1(tab.name));
        button->setIcon(QIcon(QString::fromLatin1(tab.icon)));
        button->setIconSize(tab.iconSize);
        button->setMinimumWidth(140);
        button->setCheckable(true);
        button->setBorderWidth(0);
        button->setRadius(0);
        button->setFixedHeight(50);
        // True on the first pass only, before addButton below; the later buttons reuse that font.
        if (m_group->buttons().isEmpty()) {
            bold = button->font();
            bold.setWeight(QFont::Bold);
        }
        button->setFont(bold);
        button->setBackgroundColor(Button::Normal, Qt::transparent);
        button->setBackgroundColor(Button::Hover, QColor(QStringLiteral("#ebf5f9")));
        button->setBackgroundGradient(Button::Pressed, checked);
        button->setBackgroundGradient(Button::CheckedHover, checked);
        // The id is the ViewType value, not the position: the leftmost button has 2.
        m_group->addButton(button, tab.id);
        layout->addWidget(button, 0, Qt::AlignVCenter);
    }
    m_group->setExclusive(true);
    connect(m_group, &QButtonGroup::idClicked, this, &EditProfileTabBar::setCurrentIndex);
}

int EditProfileTabBar::currentIndex() const
{
    return m_group->checkedId();
}

void EditProfileTabBar::setCurrentIndex(int index)
{
    // An index without a button leaves the checked tab as it was but is still emitted.
    if (QAbstractButton* button = m_group->button(index))
        button->setChecked(true);
    emit currentIndexChanged(index);
}
