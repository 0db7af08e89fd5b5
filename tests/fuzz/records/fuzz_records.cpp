// Every value record read from a JSON object (replies of the service, stored rows), then
// written again and read back from its stored form.

#include "fuzzsupport.h"

#include "backend/account.h"
#include "backend/avatar.h"
#include "backend/callrateinfo.h"
#include "backend/combinedearnings.h"
#include "backend/countryinfo.h"
#include "backend/dogood.h"
#include "backend/earningshistory.h"
#include "backend/languageinfo.h"
#include "backend/myzubbnotification.h"
#include "backend/ownaccount.h"
#include "talk/contactinfo.h"
#include "talk/conversation.h"
#include "talk/field.h"
#include "talk/participant.h"
#include "talk/phoneinfo.h"
#include "talk/privacyitem.h"
#include "talk/room.h"
#include "talk/rosteritem.h"
#include "talk/status.h"
#include "talk/subscription.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <functional>
#include <vector>

NUVV_FUZZ_INITIALIZE()

namespace {

// A record type fits here if it has a default constructor, fromJson, toBinaryData and
// fromBinaryData. The restored record is a second, fresh object, so the stored form has to fill it
// alone. The two are not compared: the run looks for crashes, not for lost values.
template <class Record>
void readAndStore(const QJsonObject& json)
{
    Record record;
    record.fromJson(json);
    Record restored;
    restored.fromBinaryData(record.toBinaryData());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Text that is not JSON gives a null document and `[1,2]` an array; object() is empty for
    // both, so such inputs still run each record through its missing-value paths.
    const QJsonObject json = QJsonDocument::fromJson(NuvvFuzz::bytes(data, size)).object();
    // Built at the first input and kept, since this function runs once an input. A new record type
    // needs its instantiation in this list to be covered.
    static const std::vector<std::function<void(const QJsonObject&)>> readers = {
        readAndStore<talk::Conversation>,      readAndStore<talk::Room>,
        readAndStore<talk::Participant>,       readAndStore<talk::RosterItem>,
        readAndStore<talk::Subscription>,      readAndStore<talk::Status>,
        readAndStore<talk::Field>,             readAndStore<talk::ContactInfo>,
        readAndStore<talk::PrivacyItem>,       readAndStore<talk::PhoneInfo>,
        readAndStore<Backend::Account>,        readAndStore<Backend::OwnAccount>,
        readAndStore<Backend::Avatar>,         readAndStore<Backend::CountryInfo>,
        readAndStore<Backend::CallRateInfo>,   readAndStore<Backend::LanguageInfo>,
        readAndStore<Backend::CombinedEarnings>, readAndStore<Backend::DoGood>,
        readAndStore<Backend::EarningsHistory>, readAndStore<Backend::MyZubbNotification>,
    };
    // Each reader takes the same object by const reference, so one input reaches every record type
    // whatever the earlier ones did.
    for (const auto& read : readers)
        read(json);
    return 0;
}
