/*
 * Size, focus, palette and wheel rules that keep the profile form's inputs alike, applied to
 * widgets the caller creates and keeps.
 */
#include "editprofile/editprofileform.h"

#include "editprofile/privacycombobox.h"

#include <QComboBox>
#include <QEvent>

namespace EditProfileForm {

bool isUnfocusedComboWheel(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::Wheel)
        return false;
    auto* box = qobject_cast<QComboBox*>(watched);
    return box && !box->hasFocus();
}

void setInputBackground(QWidget* input)
{
    QPalette palette = input->palette();
    palette.setColor(QPalette::All, QPalette::Base, QColor(QStringLiteral("#F6F6F6")));
    input->setPalette(palette);
}

void setNarrow(QComboBox* box)
{
    // The size hint then follows the four-character minimum set below, so a long item cannot widen
    // the form.
    box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    box->setMinimumContentsLength(4);
    box->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void setUpPrivacyBox(PrivacyComboBox* box, QObject* filter)
{
    box->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // StrongFocus leaves out wheel focus, so turning the wheel cannot focus the box and then pass
    // the check in isUnfocusedComboWheel().
    box->setFocusPolicy(Qt::StrongFocus);
    box->installEventFilter(filter);
    box->setProperty("nuvv_plain", true);
    setInputBackground(box);
    box->setFixedSize(46, inputHeight);
}

} // namespace EditProfileForm
