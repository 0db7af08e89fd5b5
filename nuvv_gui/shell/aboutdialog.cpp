/*
 * Builds a dialog of fixed size from top to bottom: a header with the icon beside the word mark
 * and slogan, then the version line, then the text. The work is all done in the constructor, and
 * the size is taken from the finished layout at its end. Application::showAbout() keeps one such
 * dialog at a time and has it deleted on close.
 */
#include "shell/aboutdialog.h"

#include "avatar/avatarresources.h"
#include "util/fonts.h"
#include "widgets/widgetutils.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QVBoxLayout>

namespace {

// Drawn at the application's pixel ratio, so the pictures stay sharp on dense screens.
QLabel* pictureLabel(const QString& path, const QSize& size, const QString& objectName, QWidget* parent)
{
    // The parent owns the label, so callers need not delete it.
    auto* label = new QLabel(parent);
    label->setObjectName(objectName);
    WidgetUtils::setLabelPixmap(label, AvatarResources::render(QIcon(path), size));
    return label;
}

} // namespace

AboutDialog::AboutDialog(QWidget* parent)
    : QDialog(parent)
{
    // setWindowFlags() replaces the whole set, so the new one starts from the current flags. It
    // also hides a window already on screen, which is no matter in the constructor.
    setWindowFlags((windowFlags() & ~Qt::WindowContextHelpButtonHint) | Qt::MSWindowsFixedSizeDialogHint);

    auto* wordMark = pictureLabel(QStringLiteral(":/nuvv_gui/login/resources/wordmark.svg"), QSize(234, 30),
                                  QStringLiteral("wordMark"), this);
    auto* slogan = pictureLabel(QStringLiteral(":/nuvv_gui/login/resources/earn_share_dogood.svg"), QSize(120, 12),
                                QStringLiteral("slogan"), this);
    auto* icon = pictureLabel(QStringLiteral(":/nuvv_gui/login/resources/appicon.svg"), QSize(56, 56),
                              QStringLiteral("appIcon"), this);

    // The arg() call with two strings fills both places in one pass, so a name that itself held %2
    // would stay as it is.
    auto* version = new QLabel(
        QStringLiteral("%1 %2").arg(QCoreApplication::applicationName(), QCoreApplication::applicationVersion()), this);
    version->setObjectName(QStringLiteral("versionLabel"));
    version->setFont(Fonts::bold10());
    version->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);

    // The name is put in after tr(), so one translation with %1 in it serves whatever the
    // organisation is called.
    auto* text = new QLabel(
        tr("%1 was born as a solution that would put a stop to the insane income inequality in our world. Our logo "
           "is a visual reminder of our attempt to initiate a movement that transfers wealth from those who don't "
           "need it to those who need it. We do this by introducing a New Sharing Economy - Zubbshare - where the "
           "majority of economic benefit is shared with the community.")
            .arg(QCoreApplication::organizationName()),
        this);
    text->setObjectName(QStringLiteral("aboutText"));
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    text->setFont(Fonts::normal9());

    auto* titles = new QVBoxLayout;
    titles->setContentsMargins(0, 0, 0, 0);
    titles->setSpacing(3);
    titles->addWidget(wordMark, 0, Qt::AlignCenter);
    titles->addWidget(slogan, 0, Qt::AlignHCenter | Qt::AlignTop);

    auto* header = new QHBoxLayout;
    // This stretch and the one at the end share the spare width, which keeps icon and titles
    // together in the middle.
    header->addStretch();
    header->addWidget(icon);
    header->addLayout(titles);
    header->addStretch();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(60, 30, 60, 30);
    layout->setSpacing(20);
    layout->addLayout(header);
    layout->addWidget(version);
    layout->addWidget(text);
    // Must stay last: the hint covers only what the layout holds by now, and a widget added later
    // would have to squeeze into the fixed size.
    setFixedSize(sizeHint());
}

// Nothing is released by hand: the labels are children of the dialog and the inner layouts belong
// to the outer one.
AboutDialog::~AboutDialog() = default;
