#include "accountscontroller.h"

#include "accountscontroller_p.h"
#include "requests/updateownaccountrequest.h"
#include "requests/updateprivacysettingsrequest.h"
#include "util/logging.h"

namespace {

// Both uploads change the own account only once the service accepted them, and
// start from the own account of that moment, so two accepted uploads keep each
// other's change.
void sendOwnAccountUpload(AccountsController* controller, AbstractHttpRequest* request, const QString& name,
                          const std::function<void(Backend::OwnAccount&)>& apply)
{
    request->sendOnce(
        controller,
        [controller, name, apply] {
            qCDebug(lcNetwork).noquote() << name << "request successful";
            Backend::OwnAccount own = controller->ownAccount();
            apply(own);
            controller->onRequestedOwnAccountReceived(own);
            emit controller->ownAccountUploaded();
        },
        [controller, name] {
            qCDebug(lcNetwork).noquote() << name << "request failed";
            emit controller->uploadingOwnAccountFailed();
        });
}

} // namespace

void AccountsController::uploadOwnAccount(const Backend::Account& account)
{
    auto* request = new UpdateOwnAccountRequest(d->session());
    request->setAccount(account);
    sendOwnAccountUpload(this, request, QStringLiteral("Update Own Account"),
                         [account](Backend::OwnAccount& own) { own.setAccount(account); });
}

void AccountsController::uploadPrivacySettings(const Backend::OwnAccount::PrivacySettings& settings)
{
    const QString accountId = ownAccount().account().id();
    // The request addresses the account by its id: without one nobody is
    // signed in.
    if (accountId.isEmpty()) {
        qCDebug(lcNetwork) << "Update Privacy Settings request failed: no own account";
        emit uploadingOwnAccountFailed();
        return;
    }
    auto* request = new UpdatePrivacySettingsRequest(accountId, d->session());
    request->setPrivacySettings(settings);
    sendOwnAccountUpload(this, request, QStringLiteral("Update Privacy Settings"),
                         [settings](Backend::OwnAccount& own) {
                             // The service changes the settings sent and keeps the others.
                             Backend::OwnAccount::PrivacySettings merged = own.privacySettings();
                             for (auto it = settings.cbegin(); it != settings.cend(); ++it)
                                 merged.insert(it.key(), it.value());
                             own.setPrivacySettings(merged);
                         });
}
