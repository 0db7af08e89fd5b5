/*
 * Each request goes first to one process-wide stored function, empty until set, and reaches
 * QFileDialog only while that is empty; the stored function is not given the parent.
 */
#include "filechooser.h"

#include <QFileDialog>

namespace {

FileChooser::Answer& testAnswer()
{
    static FileChooser::Answer answer;
    return answer;
}

} // namespace

namespace FileChooser {

QString openFileName(QWidget* parent, const QString& caption, const QString& folder, const QString& filter)
{
    if (testAnswer())
        return testAnswer()(caption, folder, filter);
    return QFileDialog::getOpenFileName(parent, caption, folder, filter);
}

void setAnswerForTest(const Answer& answer)
{
    testAnswer() = answer;
}

} // namespace FileChooser
