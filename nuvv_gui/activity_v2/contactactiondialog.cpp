/*
 * Supplies the building blocks from which a subclass puts together its confirmation window. Each
 * helper appends its part to one vertical layout, so the order of the calls is the order on screen
 * from top to bottom. The buttons come last, because adding them also freezes the window at the
 * size its content needs by then. The answer leaves through the usual accept and reject of a
 * dialog.
 */
#include "activity_v2/contactactiondialog.h"

#include "util/fonts.h"
#include "widgets/button.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>

namespace {

// Texts here name people and groups: never read as markup.
QLabel* newPlainLabel(const QString& text, const QFont& font, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    // A label guesses the format by default, so a name such as "<b>Ann</b>" would turn bold; as
    // plain text it appears with its tags.
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    return label;
}

} // namespace

ContactActionDialog::ContactActionDialog(const QString& jid, QWidget* parent)
    : QDialog(parent)
    , m_jid(jid)
    , m_layout(new QVBoxLayout(this))
{
    // Removes the "?" button that some platforms put in the title bar of a dialog.
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    m_layout->setContentsMargins(20, 20, 20, 20);
    m_layout->setSpacing(20);
}

void ContactActionDialog::addHeader(const QPixmap& icon, const QString& title, const QString& question)
{
    auto* header = new QHBoxLayout;
    header->setContentsMargins(0, 0, 0, 0);
    header->setSpacing(15);
    auto* iconLabel = new QLabel(this);
    iconLabel->setFixedSize(48, 48);
    // The pixmap keeps its own size: one larger than 48 by 48 is cut off, not shrunk.
    iconLabel->setScaledContents(false);
    iconLabel->setPixmap(icon);
    header->addWidget(iconLabel, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(10);
    texts->addWidget(newPlainLabel(title, Fonts::bold13(), this));
    texts->addWidget(newPlainLabel(question, Fonts::normal10(), this));
    header->addLayout(texts, 1);
    m_layout->addLayout(header);
}

// The returned check box belongs to the frame, and through it to the dialog, so it can be read
// after the dialog has finished but not once it is destroyed.
QCheckBox* ContactActionDialog::addOptionBox(const QString& explanation, const QString& checkBoxText)
{
    auto* box = new QFrame(this);
    box->setFrameStyle(QFrame::Box | QFrame::Plain);
    box->setLineWidth(1);
    box->setMidLineWidth(0);
    box->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    QPalette palette = box->palette();
    palette.setColor(QPalette::Window, Qt::white);
    box->setPalette(palette);
    // A frame doesn't paint its window colour by itself; without this the white set above would
    // not show.
    box->setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(10);
    layout->addWidget(newPlainLabel(explanation, Fonts::normal10(), box));
    auto* checkBox = new QCheckBox(checkBoxText, box);
    checkBox->setFont(Fonts::normal10());
    layout->addWidget(checkBox);
    m_layout->addWidget(box);
    return checkBox;
}

void ContactActionDialog::addNote(const QString& text, const QFont& font)
{
    QLabel* note = newPlainLabel(text, font, this);
    // Only notes wrap. The title, the question and the explanation stay on their own lines and
    // widen the window when they are long.
    note->setWordWrap(true);
    m_layout->addWidget(note);
}

void ContactActionDialog::addUnblockNote()
{
    addNote(tr("To unblock someone, go to your privacy settings under: Tools - Settings - Blocked contacts"),
            Fonts::normal8());
}

void ContactActionDialog::addButtons(bool withSeparator)
{
    if (withSeparator) {
        auto* line = new QFrame(this);
        line->setFrameStyle(QFrame::HLine | QFrame::Sunken);
        line->setLineWidth(2);
        line->setMidLineWidth(0);
        m_layout->addWidget(line);
    }
    auto* yes = new Button(tr("Yes"), Button::Green, this);
    yes->setObjectName(QStringLiteral("YesButton"));
    auto* cancel = new Button(tr("Cancel"), Button::Grey, this);
    cancel->setObjectName(QStringLiteral("CancelButton"));
    // The roles decide which signal a button raises, and the box orders the buttons the way the
    // platform does, whatever order they are added in.
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(yes, QDialogButtonBox::AcceptRole);
    buttons->addButton(cancel, QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    m_layout->addWidget(buttons);
    // The hint covers only what has been added so far; a part added later would have to fit into
    // the size fixed here.
    setFixedSize(sizeHint());
}
