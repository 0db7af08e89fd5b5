#pragma once

#include <QString>

#include <functional>

class QWidget;

// Where the client asks the user for a file to open. Tests put an answer in place of
// the desktop's file dialog and see what was asked.
namespace FileChooser {

using Answer = std::function<QString(const QString& caption, const QString& folder, const QString& filter)>;

// The chosen file, or an empty text when the user cancelled.
QString openFileName(QWidget* parent, const QString& caption, const QString& folder, const QString& filter);
// An empty answer brings the desktop's dialog back.
void setAnswerForTest(const Answer& answer);

} // namespace FileChooser
