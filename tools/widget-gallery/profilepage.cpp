/*
 * Shows a contact's profile and the picture cropper side by side, both on made-up data. The
 * profile path hands an account built from JSON to the AccountsController and then points a
 * ProfileWidget at the same address. The cropper gets a painted pixmap and needs no account, so it
 * appears even when the Factory is absent and a label takes the profile's place.
 */
#include "profilepage.h"

#include "gallerypages.h"

#include "simulatedaccount.h"

#include "accountscontroller.h"
#include "backend/account.h"
#include "editprofile/imagecroper.h"
#include "factory.h"
#include "profile/profilewidget.h"

#include <QGridLayout>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>

namespace {

// Serves as the account's username, as its key in the controller's batch and as the address given
// to the profile, so the three cannot drift apart.
const QString anna = QStringLiteral("anna@talk.zubbapp.example");

// Anna's profile as the service would send it: the gallery is not signed in to ask for it,
// nor for her network size, which the profile leaves unasked without a session.
void feedDemoProfile(AccountsController* accounts)
{
    Backend::Account account;
    account.fromJson(QJsonObject{
        {"username", anna},
        {"id", "gallery-anna"},
        {"firstName", "Anna"},
        {"lastName", "Lind"},
        {"email", "anna@example.org"},
        {"website", "www.example.org"},
        {"phones", QJsonArray{QJsonObject{{"number", "4930123456"}, {"type", "MOBILE"}}}},
        {"birthday2", QJsonObject{{"day", 5}, {"month", 3}, {"year", 1990}}},
        {"sex", "FEMALE"},
        {"language", "en"},
        {"city", "Berlin"},
        {"country", "de"},
        {"timezone", "Europe/Berlin"},
        {"aboutMe", "Sings in a choir <b>and</b> rows on the lake"},
    });
    // Enters through the controller's own handler for received accounts, so the profile reads Anna
    // from the controller like an account that had been requested.
    accounts->onRequestedAccountsReceived({{anna, account}}, 1);
}

// A landscape photo stand-in: sky, sun and a hill, larger than the crop square.
QPixmap demoPhoto()
{
    QPixmap photo(1000, 800);
    QPainter painter(&photo);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, 800);
    sky.setColorAt(0, QColor(0x4a, 0x90, 0xd9));
    sky.setColorAt(1, QColor(0xcf, 0xe8, 0xfa));
    painter.fillRect(photo.rect(), sky);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xf5, 0xc5, 0x42));
    // Centre and radii: the sun spans 590 to 810 across and 110 to 330 down.
    painter.drawEllipse(QPoint(700, 220), 110, 110);
    painter.setBrush(QColor(0x3c, 0x8d, 0x4f));
    // The ellipse is wider than the photo and reaches from y 520 down to 1220, past the lower edge
    // at 800, so just its upper part shows as a hill.
    painter.drawEllipse(QRect(-200, 520, 1400, 700));
    return photo;
}

} // namespace

ProfilePage::ProfilePage(QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(24, 16, 24, 16);
    layout->setHorizontalSpacing(24);
    layout->setVerticalSpacing(8);
    const auto addCaption = [this, layout](const QString& text, int column) {
        layout->addWidget(galleryCaption(text, this), 0, column);
    };

    Factory* factory = Factory::instance();
    SimulatedAccount* simulated = SimulatedAccount::of(factory);
    addCaption(tr("Profile dialog: a contact"), 0);
    if (simulated) {
        AccountsController* accounts = factory->accountsController();
        // Fed before the widget is given its address, so the account is already with the
        // controller when setJid() runs.
        feedDemoProfile(accounts);
        auto* profile = new ProfileWidget(simulated->talk(), accounts, factory->statusController(), this);
        profile->setFixedSize(600, 500);
        profile->setJid(anna);
        layout->addWidget(profile, 1, 0, Qt::AlignTop);
    } else {
        layout->addWidget(new QLabel(tr("No account: the profile needs the client's Factory."), this), 1, 0);
    }

    addCaption(tr("Image cropper"), 1);
    auto* croper = new ImageCroper(this);
    // The upper limit equals the fixed side of 350 set next, so the largest crop square still fits
    // the widget.
    croper->setCropSizeRange(80, 350);
    croper->setFixedSize(350, 350);
    // Shown at its smallest zoom, as the picture dialog's slider starts.
    connect(croper, &ImageCroper::bestFitScaleChanged, croper, [croper] { croper->setScale(croper->minimumScale()); });
    // Comes after the connection above, so a best-fit scale reported while the picture is set
    // already moves the zoom to its minimum.
    croper->setPixmap(demoPhoto());
    layout->addWidget(croper, 1, 1, Qt::AlignTop);
    layout->setColumnStretch(2, 1);
    layout->setRowStretch(2, 1);
}
