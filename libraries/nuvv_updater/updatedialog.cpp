/*
 * Builds the update window in code and keeps its texts, buttons and count-down in step with the
 * entry chosen in the version box. setVersions() fills the list and the box row for row and shows
 * the window; updateAvailable() or the user's choice then picks a row, and
 * currentVersionActivated() fills in what belongs to it. Button, Return and the end of the
 * count-down all lead to accept(), whose signal sends out startDownload() with the shown entry.
 * Rejecting puts back what prepareFeedChange() altered.
 */
#include "updatedialog.h"

#include "util/logging.h"
#include "util/timing.h"
#include "widgets/button.h"
#include "widgets/widgetutils.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QSpacerItem>
#include <QSvgRenderer>
#include <QTextEdit>
#include <QTime>
#include <QTimer>
#include <QVBoxLayout>

// Stands outside the unnamed namespace because Q_INIT_RESOURCE declares an external function and
// does not work inside a namespace. The call registers the compiled-in resources even when they
// are linked from a static library, where the linker may drop the automatic registration; the logo
// is loaded from them.
static void initUpdaterResources()
{
    Q_INIT_RESOURCE(nuvv_updater);
}

namespace {

// Counted in ticks of countDownTimer, whose interval is one second before Timing::scaled().
constexpr int fullCountDown = 60;
const QSize logoSize(44, 44);

// The parent owns the label, so nobody deletes it by hand. The font is copied, changed and set
// again, since font() gives no access to the label's own.
QLabel* boldLabel(const QString& objectName, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setObjectName(objectName);
    QFont font = label->font();
    font.setBold(true);
    font.setWeight(QFont::Bold);
    label->setFont(font);
    return label;
}

QLabel* wrappingLabel(const QString& objectName, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setObjectName(objectName);
    label->setWordWrap(true);
    return label;
}

// Shared by buildForm() and the rejected handler, so that a cancelled change of channel brings
// back exactly the first title.
QString normalTitle()
{
    return UpdateDialog::tr("A new version of %1 is available!").arg(QCoreApplication::applicationName());
}

} // namespace

// The widget pointers do not own anything: the widgets are children of the dialog and are deleted
// with it. They are null until buildForm() has run.
class UpdateDialog::Private
{
public:
    QLabel* labelLogo = nullptr;
    QLabel* labelTitle = nullptr;
    QLabel* labelVersion = nullptr;
    QLabel* labelChangeFeed = nullptr;
    QLabel* releaseNotesLabel = nullptr;
    QTextEdit* releaseNotes = nullptr;
    QCheckBox* autoUpdate = nullptr;
    QComboBox* versionBox = nullptr;
    QDialogButtonBox* buttonBox = nullptr;
    // Entry n belongs to row n of versionBox; both are refilled together in setVersions(), and
    // shownEntry() relies on the match.
    QList<Update::VersionInfo> versions;
    QTimer* countDownTimer = nullptr;
    // The number the next tick will show, not the one now on the button. It reaches -1 once zero
    // has been shown.
    int countDown = fullCountDown;
    Button* installButton = nullptr;
    Button* notNowButton = nullptr;
    // Set while a change of channel is being offered; it keeps currentVersionActivated() from
    // showing the automatic update switch again.
    bool feedChange = false;

    // An empty box has the index -1, for which value() returns a default entry where at() would
    // assert.
    Update::VersionInfo shownEntry() const { return versions.value(versionBox->currentIndex()); }

    // Has to run before the constructor makes its connections and before showLogo(), which both
    // use the widgets made here.
    void buildForm(UpdateDialog* dialog)
    {
        dialog->setObjectName(QStringLiteral("UpdateDialog"));
        dialog->resize(486, 301);
        dialog->setWindowTitle(UpdateDialog::tr("Update"));
        auto* columns = new QHBoxLayout(dialog);
        columns->setObjectName(QStringLiteral("horizontalLayout_2"));

        auto* left = new QVBoxLayout;
        left->setObjectName(QStringLiteral("verticalLayout_2"));
        labelLogo = new QLabel(dialog);
        labelLogo->setObjectName(QStringLiteral("labelLogo"));
        labelLogo->setFixedSize(logoSize);
        left->addWidget(labelLogo);
        left->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
        columns->addLayout(left);

        auto* right = new QVBoxLayout;
        right->setObjectName(QStringLiteral("verticalLayout"));
        labelTitle = boldLabel(QStringLiteral("labelTitle"), dialog);
        labelVersion = wrappingLabel(QStringLiteral("labelVersion"), dialog);
        labelChangeFeed = wrappingLabel(QStringLiteral("labelChangeFeed"), dialog);
        releaseNotesLabel = boldLabel(QStringLiteral("label_4"), dialog);
        releaseNotesLabel->setText(UpdateDialog::tr("Release notes:"));
        releaseNotes = new QTextEdit(dialog);
        releaseNotes->setObjectName(QStringLiteral("textEditReleaseNotes"));
        releaseNotes->setReadOnly(true);
        autoUpdate = new QCheckBox(UpdateDialog::tr("Automatically download and install updates in the future"), dialog);
        autoUpdate->setObjectName(QStringLiteral("checkBoxAutoupdate"));
        versionBox = new QComboBox(dialog);
        versionBox->setObjectName(QStringLiteral("comboBoxVersions"));
        // Added from top to bottom. The casts give the list a single element type, without which
        // the loop would not compile for these different widget classes.
        for (QWidget* widget : {static_cast<QWidget*>(labelTitle), static_cast<QWidget*>(labelVersion),
                                static_cast<QWidget*>(labelChangeFeed), static_cast<QWidget*>(releaseNotesLabel),
                                static_cast<QWidget*>(releaseNotes), static_cast<QWidget*>(autoUpdate),
                                static_cast<QWidget*>(versionBox)})
            right->addWidget(widget);
        auto* buttons = new QHBoxLayout;
        buttons->setObjectName(QStringLiteral("horizontalLayout"));
        buttons->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
        buttonBox = new QDialogButtonBox(dialog);
        buttonBox->setObjectName(QStringLiteral("buttonBox"));
        buttonBox->setStandardButtons(QDialogButtonBox::NoButton);
        buttons->addWidget(buttonBox);
        right->addLayout(buttons);
        columns->addLayout(right);

        releaseNotes->setProperty("nuvv_plain", true);
        versionBox->setProperty("nuvv_plain", true);
        releaseNotes->viewport()->setAutoFillBackground(true);
        WidgetUtils::setBackgroundColor(releaseNotes->viewport(), Qt::transparent);
        labelTitle->setText(normalTitle());

        installButton = new Button(UpdateDialog::tr("Install Update"), Button::Green, dialog);
        installButton->setObjectName(QStringLiteral("installButton"));
        notNowButton = new Button(UpdateDialog::tr("Not now"), dialog);
        notNowButton->setObjectName(QStringLiteral("notNowButton"));
        // Return installs.
        installButton->setDefault(true);
        // The roles make the button box emit accepted() and rejected(); the constructor connects
        // those two signals rather than the buttons.
        buttonBox->addButton(installButton, QDialogButtonBox::AcceptRole);
        buttonBox->addButton(notNowButton, QDialogButtonBox::RejectRole);
    }

    // Draws in device pixels to stay sharp on dense screens: at a ratio of 2 the pixmap is 88 by
    // 88 pixels. The ratio is set on it only after painting, so the drawing fills all 88 pixels
    // and the label still shows it at 44 by 44.
    void showLogo()
    {
        const qreal ratio = labelLogo->devicePixelRatioF();
        QPixmap pixmap(logoSize * ratio);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        QSvgRenderer(QStringLiteral(":/nuvv_updater/resources/appicon.svg")).render(&painter);
        painter.end();
        pixmap.setDevicePixelRatio(ratio);
        labelLogo->setPixmap(pixmap);
    }
};

// The window flags ask for a title, a minimise button and a place above other windows, but for no
// close button, in keeping with the base class that ignores close events.
UpdateDialog::UpdateDialog(QWidget* parent)
    : PersistentDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowMinimizeButtonHint
                                   | Qt::WindowStaysOnTopHint)
    , d(std::make_unique<Private>())
{
    initUpdaterResources();
    d->buildForm(this);

    d->countDownTimer = new QTimer(this);
    d->countDownTimer->setObjectName(QStringLiteral("countDownTimer"));
    d->countDownTimer->setInterval(Timing::scaled(1000));
    // accept(), reject() and done() all emit finished(), so one connection halts the count-down
    // whichever way the dialog ends.
    connect(this, &QDialog::finished, d->countDownTimer, &QTimer::stop);
    connect(d->countDownTimer, &QTimer::timeout, this, &UpdateDialog::countDownTimeout);

    // activated() comes only from a choice by the user. Filling the box or setting its index in
    // code does not emit it, which is why updateAvailable() calls the slot itself.
    connect(d->versionBox, QOverload<int>::of(&QComboBox::activated), this, &UpdateDialog::currentVersionActivated);
    connect(d->buttonBox, &QDialogButtonBox::accepted, this, &QDialog::accept);
    // clicked(), unlike toggled(), stays silent when setAutoUpdateChecked() sets the box, so a
    // stored setting is not reported back as a change.
    connect(d->autoUpdate, &QCheckBox::clicked, this, &UpdateDialog::autoUpdateChanged);
    // Hangs on the dialog's own signal, not on the button's, so that an install started by the
    // count-down takes the same path as a click.
    connect(this, &QDialog::accepted, this, [this] {
        const Update::VersionInfo entry = d->shownEntry();
        qCDebug(lcUpdater) << "Update accepted for version" << entry.version;
        emit startDownload(entry);
    });
    connect(d->buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Undoes prepareFeedChange(), so that the next offer starts with the usual title and the
    // switch.
    connect(this, &QDialog::rejected, this, [this] {
        d->labelTitle->setText(normalTitle());
        d->autoUpdate->show();
        d->labelChangeFeed->hide();
        d->feedChange = false;
    });

    d->labelChangeFeed->hide();
    d->showLogo();
}

UpdateDialog::~UpdateDialog() = default;

void UpdateDialog::setAutoUpdateChecked(bool checked)
{
    d->autoUpdate->setChecked(checked);
}

void UpdateDialog::setVersionsVisible(bool visible)
{
    d->versionBox->setVisible(visible);
}

// Adding the first item makes row 0 current without emitting activated(), so the texts still
// describe the earlier entry until updateAvailable() is called with one of these versions.
void UpdateDialog::setVersions(const QList<Update::VersionInfo>& versions)
{
    d->versions = versions;
    d->versionBox->clear();
    for (const Update::VersionInfo& entry : versions)
        d->versionBox->addItem(entry.version);
    // An empty offer has nothing to install.
    if (versions.isEmpty()) {
        qCWarning(lcUpdater) << "The update dialog got no versions to offer";
        return;
    }
    show();
}

// Takes the first entry of that version if the list holds several, and leaves the dialog as it is
// when none matches.
void UpdateDialog::updateAvailable(const QString& version, const QString& bundlePath)
{
    Q_UNUSED(bundlePath)
    for (int index = 0; index < d->versions.size(); ++index) {
        if (d->versions.at(index).version == version) {
            // Install takes the entry the box shows.
            d->versionBox->setCurrentIndex(index);
            currentVersionActivated(index);
            return;
        }
    }
}

void UpdateDialog::currentVersionActivated(int idx)
{
    if (d->versions.isEmpty() || idx == -1)
        return;
    const Update::VersionInfo entry = d->versions.value(idx);
    const QString application = QCoreApplication::applicationName();
    setWindowTitle(entry.title.isEmpty() ? tr("%1 Update").arg(application) : entry.title);
    d->labelVersion->setText(tr("%1 is available - you have %2.\nWould you like to download it now?")
                                 .arg(entry.version, QCoreApplication::applicationVersion()));
    const bool hasNotes = !entry.notes.isEmpty();
    d->releaseNotesLabel->setVisible(hasNotes);
    d->releaseNotes->setVisible(hasNotes);
    d->releaseNotes->setText(entry.notes);
    // A forced entry leaves neither the switch nor Not now, so Install Update is the one button
    // that remains.
    d->autoUpdate->setVisible(!entry.force && !d->feedChange);
    d->notNowButton->setVisible(!entry.force);

    if (entry.force) {
        // Starts afresh for each forced entry shown. The direct call puts 01:00 on the button at
        // once; waiting for the timer would leave the old text there for the first second.
        d->countDown = fullCountDown;
        countDownTimeout();
        d->countDownTimer->start();
    } else {
        d->countDownTimer->stop();
        // Clears away the remaining time that a forced entry chosen before may have left on the
        // button.
        d->installButton->setText(tr("Install Update"));
    }

    // Measured with the button's text of this entry, so the count-down is not cut.
    layout()->invalidate();
    layout()->activate();
    adjustSize();
    // Fixed anew for each entry, because hidden notes or a longer text change the size the layout
    // asks for.
    setFixedSize(sizeHint());
}

// Shows the current number, then lowers it. From 60 the first call shows 01:00 and leaves 59; the
// sixtieth tick after that shows 00:00 and leaves -1, and the next one accepts, so the user sees
// the zero for a full tick.
void UpdateDialog::countDownTimeout()
{
    if (d->countDown >= 0) {
        const QString left = QTime(0, 0).addSecs(d->countDown).toString(QStringLiteral("mm:ss"));
        d->installButton->setText(tr("Install update %1").arg(left));
        --d->countDown;
        return;
    }
    qCDebug(lcUpdater) << "The count-down of a forced update ended";
    d->countDownTimer->stop();
    accept();
}

// Stopping leaves countDown alone, so the count resumes where it was: paused with 00:42 on the
// button, it goes on with 00:41 after one full interval.
void UpdateDialog::onCallsChanged(bool callsActive)
{
    if (!callsActive && d->shownEntry().force)
        d->countDownTimer->start();
    else
        d->countDownTimer->stop();
}

// Only prepares the window; the entries come later through setVersions(). The title and
// explanation set here stay through currentVersionActivated(), which touches neither, until the
// user rejects the offer.
void UpdateDialog::prepareFeedChange(bool beta)
{
    hide();
    d->autoUpdate->hide();
    d->labelChangeFeed->show();
    const QString organisation = QCoreApplication::organizationName();
    if (beta) {
        d->labelTitle->setText(tr("You are about to install the %1 Beta Version:").arg(organisation));
        d->labelChangeFeed->setText(
            tr("Please note that %1 Beta is still in development and testing.\nWe encourage you to send us your "
               "feedback by clicking on the Send Bug Report button.\nThank you for helping %1 community create a "
               "better world.")
                .arg(organisation));
    } else {
        d->labelTitle->setText(tr("You are about to install the %1 Official Version:").arg(organisation));
        d->labelChangeFeed->setText(
            tr("We appreciate the time and effort you\u2019ve put into bettering %1.\nYour suggestions and reports "
               "help us deliver the %1 the world needs.\nThank you for helping %1 community create a better world.")
                .arg(organisation));
    }
    d->feedChange = true;
}
