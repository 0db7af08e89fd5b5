#pragma once

class PrivacyComboBox;
class QComboBox;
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
// A combo box that takes the width the form gives it rather than its longest item's.
void setNarrow(QComboBox* box);
// A field's compact privacy box: 46 x 36, plain, grey, wheel filtered by `filter`.
void setUpPrivacyBox(PrivacyComboBox* box, QObject* filter);

} // namespace EditProfileForm
