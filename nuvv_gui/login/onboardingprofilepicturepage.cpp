/*
 * Lets a user pick a profile picture without keeping it. A browsed file must pass a size check and
 * then decode before it leaves through imageSelected; a click on the photo button leaves as
 * takePhotoClicked. The label changes only through setPicture, so a chosen image appears here only
 * once it is passed back in. The page also paints the dotted frame around the picture area.
 */
#include "login/onboardingprofilepicturepage.h"

#include "requests/avataruploadrequest.h"
#include "util/fonts.h"
#include "widgets/button.h"
#include "widgets/messagebox.h"
#include "widgets/widgetutils.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QStandardPaths>
#include <QVBoxLayout>

namespace {

const QSize pictureSize(200, 200);
const int framePenWidth = 1;

} // namespace

OnboardingProfilePicturePage::OnboardingProfilePicturePage(QWidget* parent)
    : QWidget(parent)
    , m_pictureLabel(new QLabel(this))
    , m_pictureArea(new QWidget(this))
{
    setObjectName(QStringLiteral("OnboardingProfilePicturePage"));

    auto* hint = new QLabel(tr("Hint: You can easily update your profile picture"), this);
    hint->setObjectName(QStringLiteral("hintLabel"));
    hint->setFont(Fonts::normal9());
    WidgetUtils::setForegroundColor(hint, QColor(QStringLiteral("#666666")));

    auto* browse = new Button(tr("Browse"), Button::Blue, m_pictureArea);
    browse->setObjectName(QStringLiteral("browseButton"));
    connect(browse, &QAbstractButton::clicked, this, &OnboardingProfilePicturePage::browseForPictureClicked);
    auto* takePhoto = new Button(tr("Take a photo"), Button::Blue, m_pictureArea);
    takePhoto->setObjectName(QStringLiteral("takePhotoButton"));
    connect(takePhoto, &QAbstractButton::clicked, this, &OnboardingProfilePicturePage::takePhotoClicked);

    m_pictureLabel->setObjectName(QStringLiteral("pictureLabel"));
    m_pictureLabel->setFixedSize(pictureSize);
    // The label began as a child of the page because members are built in declaration order and
    // m_pictureArea did not exist yet.
    m_pictureLabel->setParent(m_pictureArea);

    auto* grid = new QGridLayout(m_pictureArea);
    grid->setContentsMargins(20, 20, 20, 20);
    grid->setSpacing(20);
    grid->addWidget(m_pictureLabel, 0, 0, 1, 2, Qt::AlignCenter);
    grid->addWidget(browse, 1, 0, Qt::AlignRight | Qt::AlignVCenter);
    grid->addWidget(takePhoto, 1, 1, Qt::AlignLeft | Qt::AlignVCenter);
    m_pictureArea->setObjectName(QStringLiteral("pictureArea"));
    // The page paints the dotted frame beneath this child widget, so an opaque background would
    // cover it.
    WidgetUtils::setBackgroundColor(m_pictureArea, Qt::transparent);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 0);
    layout->setSpacing(20);
    layout->addWidget(hint);
    layout->addWidget(m_pictureArea);
    layout->addStretch();

    setPicture(QPixmap());
}

void OnboardingProfilePicturePage::setPicture(const QPixmap& picture)
{
    if (picture.isNull()) {
        m_pictureLabel->setPixmap(
            QIcon(QStringLiteral(":/nuvv_gui/login/resources/photo_upload.svg")).pixmap(m_pictureLabel->size()));
        return;
    }
    // Smaller pictures are enlarged too: 400x300 becomes 200x150, and 100x50 becomes 200x100.
    m_pictureLabel->setPixmap(picture.scaled(m_pictureLabel->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

// Window-modal and opened without blocking: the page keeps running behind it.
void OnboardingProfilePicturePage::browseForPictureClicked()
{
    auto* dialog = new QFileDialog(this);
    dialog->setWindowTitle(tr("Select Profile Picture"));
    // Each click makes a new dialog; without this they would pile up as children of the page until
    // it is destroyed.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setDirectory(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    dialog->setNameFilter(tr("Pictures (*.jpg *.jpeg)"));
    dialog->setWindowModality(Qt::WindowModal);
    // Emitted only when a file is accepted, so cancelling changes nothing.
    connect(dialog, &QFileDialog::fileSelected, this, &OnboardingProfilePicturePage::fileSelected);
    dialog->open();
}

void OnboardingProfilePicturePage::fileSelected(const QString& fileName)
{
    if (fileName.isEmpty())
        return;
    // The service takes nothing from the upload limit on.
    if (QFileInfo(fileName).size() >= AvatarUploadRequest::sizeLimit) {
        MessageBox::warning(this, tr("Select Profile Picture"), tr("Please select a file smaller than 10 MB"));
        return;
    }
    // The name filter looks only at the extension, so decoding is the real test. A file that has
    // vanished reports size 0, passes the limit and ends here as a null pixmap.
    const QPixmap picture(fileName);
    if (picture.isNull()) {
        MessageBox::warning(this, tr("Select Profile Picture"),
                            tr("The file selected doesn't look like a valid picture"));
        return;
    }
    emit imageSelected(picture);
}

void OnboardingProfilePicturePage::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    QPainter painter(this);
    painter.setPen(QPen(QColor(QStringLiteral("#e9e9e9")), framePenWidth, Qt::DotLine));
    // With a one-pixel pen drawRect covers one pixel more than the rectangle's width and height.
    // An area 300 wide at x 20 becomes 298 wide at x 21, which puts the right line on 319, the
    // area's last column.
    painter.drawRect(m_pictureArea->geometry().adjusted(framePenWidth, framePenWidth, -framePenWidth, -framePenWidth));
}
