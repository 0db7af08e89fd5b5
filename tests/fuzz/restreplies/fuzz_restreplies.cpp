// Reply bodies of the service's REST requests, parsed as each request class parses them.

#include "fuzzsupport.h"

#include "requests/authenticationrequest.h"
#include "sessionmanager.h"

NUVV_FUZZ_INITIALIZE()

namespace {

class Authentication : public AuthenticationRequest
{
public:
    using AuthenticationRequest::AuthenticationRequest;
    using AuthenticationRequest::asynchronousParse;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // One session an input: it ends, with what it started, before the process does.
    SessionManager session(BackendServerEnvironment::LiveBackend, QStringLiteral("fuzz"));
    const QByteArray body = NuvvFuzz::bytes(data, size);
    Authentication authentication(&session);
    authentication.asynchronousParse(body);
    authentication.ownAccount().toJson();
    return 0;
}
