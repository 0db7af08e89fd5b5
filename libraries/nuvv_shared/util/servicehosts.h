#pragma once

// Fixed addresses of the service side. They sit under the reserved ".example" domain:
// development and test runs reach a local service through ZUBB_SERVICE_URL instead.
namespace ServiceHosts {

// The service domain tried first, and the one looked up when it gives no answer.
constexpr const char* primaryDomain = "zubbapp.example";
constexpr const char* fallbackDomain = "zubbapp-backup.example";

// Base of the public GIF service's API (version 1, its GIF collection).
constexpr const char* giphyApiBase = "https://api.gifs.example/v1/gifs";

// The host of the update feeds and installer packages ("/nuvv/releases/...").
constexpr const char* releaseHost = "releases.zubbapp.example";

// The crash-report service: "https://<database>.<crashDomain>/post/bp/crash/postBP.php".
constexpr const char* crashDomain = "crash.zubbapp.example";

// The service's page on income inequality, opened from the home page's inequality card.
constexpr const char* inequalityPage = "https://zubbapp.example/inequality";

} // namespace ServiceHosts
