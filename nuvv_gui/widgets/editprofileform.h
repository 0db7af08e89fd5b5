#pragma once

class PrivacyComboBox;
class QEvent;
class QObject;
class QWidget;

// The look and manners the own-profile form's inputs share.
namespace EditProfileForm {

// Height of every single-line input of the form.
constexpr int inputHeight = 36;

// A wheel turned over a combo box without keyboard focus, which scrolling the form must
// not turn into a new choice.
bool isUnfocusedComboWheel(QObject* watched, QEvent* event);
// The light grey field background, in every colour group.
void setInputBackground(QWidget* input);
// A field's compact privacy box: 46 x 36, plain, grey, wheel filtered by `filter`.
void setUpPrivacyBox(PrivacyComboBox* box, QObject* filter);

} // namespace EditProfileForm
