/*
 * Shows a fixed window with a waiting text and a progress bar that starts out busy, as
 * QProgressBar does for a range of 0 to 0. The two slots switch between busy and measured.
 */
#include "updatedownloaddialog.h"

#include "util/fonts.h"

#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QVBoxLayout>

namespace {

const QSize leastSize(400, 70);

} // namespace

UpdateDownloadDialog::UpdateDownloadDialog(QWidget* parent)
    : PersistentDialog(parent, Qt::Dialog | Qt::WindowSystemMenuHint)
    , m_progressBar(new QProgressBar(this))
{
    setObjectName(QStringLiteral("UpdateDownloadDialog"));
    resize(400, 61);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    setMinimumSize(400, 0);
    setLocale(QLocale::c());
    setWindowTitle(tr("Update"));
    auto* layout = new QVBoxLayout(this);
    layout->setObjectName(QStringLiteral("verticalLayout"));
    auto* label = new QLabel(tr("Please wait while downloading update"), this);
    label->setObjectName(QStringLiteral("label"));
    label->setFont(Fonts::normal10());
    m_progressBar->setObjectName(QStringLiteral("progressBar"));
    m_progressBar->setRange(0, 0);
    m_progressBar->setValue(0);
    m_progressBar->setTextVisible(false);
    layout->addWidget(label);
    layout->addWidget(m_progressBar);
    setFixedSize(minimumSizeHint());
}

// The constructor fixes the window to this size, so a layout asking for 320 by 58 still gets 400
// by 70.
QSize UpdateDownloadDialog::minimumSizeHint() const
{
    return QDialog::minimumSizeHint().expandedTo(leastSize);
}

void UpdateDownloadDialog::setIndeterminateState()
{
    m_progressBar->setRange(0, 0);
}

// The range goes first because QProgressBar ignores a value outside it. A maximum of -1 is raised
// to the minimum, 0.
void UpdateDownloadDialog::setProgress(int current, int max)
{
    m_progressBar->setRange(0, max);
    m_progressBar->setValue(current);
}
