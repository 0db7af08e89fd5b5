#include "mainwindow/zubbcast/adsurface.h"

#include "util/moduleloader.h"

namespace {

// An address in this library: the module lies beside it.
const char webViewModuleAnchor = 0;

} // namespace

AdSurface* AdSurface::create(QWidget* parent, QString* error)
{
    using Create = AdSurface* (*)(QWidget*);
    const auto create = reinterpret_cast<Create>(
        Util::resolveModuleFunction(QStringLiteral("nuvv_webview"), "nuvvCreateAdSurface", &webViewModuleAnchor, error));
    return create ? create(parent) : nullptr;
}
