#pragma once

// Fixed addresses of the service side. They sit under the reserved ".example" domain:
// development and test runs reach a local service through ZUBB_SERVICE_URL instead.
namespace ServiceHosts {

// The service domain tried first, and the one looked up when it gives no answer.
constexpr const char* primaryDomain = "zubbapp.example";
constexpr const char* fallbackDomain = "zubbapp-backup.example";

// Base of the public GIF service's API (version 1, its GIF collection).
constexpr const char* giphyApiBase = "https://api.gifs.example/v1/gifs";

// The hosts the service's media lies on: the GIF service's pictures and the cloud storage's
// objects. A peer's item names media on these alone (ServiceMedia).
constexpr const char* mediaHosts[] = {"media.gifs.example", "storage.zubbapp.example",
                                      "storage.zubbapp-backup.example"};

// The host of the update feeds and installer packages ("/nuvv/releases/...").
constexpr const char* releaseHost = "releases.zubbapp.example";

// The crash-report service: "https://<database>.<crashDomain>/post/bp/crash/postBP.php".
constexpr const char* crashDomain = "crash.zubbapp.example";

// The service's page on income inequality, opened from the home page's inequality card.
constexpr const char* inequalityPage = "https://zubbapp.example/inequality";

// The help centre: "https://<helpCentreHost>/hc/<locale>/articles/<article id>".
constexpr const char* helpCentreHost = "help.zubbapp.example";

// The help-centre articles the client links to; `helpArticleIds` holds their ids in this order.
enum class HelpArticle { TroubleSigningIn, UsingAnInvite, JoiningTheService };
constexpr const char* helpArticleIds[] = {"360004127311", "360004127331", "360004127351"};

// The interface languages the help centre has, with their locale segment in its paths.
// Every other language reads the English articles.
struct HelpCentreLocale
{
    const char* language;
    const char* segment;
};
constexpr const char* helpCentreFallbackLocale = "en-us";
constexpr HelpCentreLocale helpCentreLocales[] = {
    {"ar", "ar"}, {"de", "de"}, {"en", "en-us"}, {"es", "es-es"}, {"fr", "fr"},
    {"it", "it"}, {"pt_PT", "pt"}, {"ro", "ro"}, {"ru", "ru"}, {"zh_CN", "zh-cn"},
};

} // namespace ServiceHosts
