#include "mainwindow/zubbcast/adsurface.h"

#include "util/moduleloader.h"

namespace {

// An address in this library: the module lies beside it.
const char webViewModuleAnchor = 0;

} // namespace

AdSurface* AdSurface::create(QWidget* parent, QString* error)
{
    static const Util::ModuleLoader module(QStringLiteral("nuvv_webview"), &webViewModuleAnchor);
    return module.create<AdSurface>("nuvvCreateAdSurface", parent, error);
}

QSize AdSurface::sizeHint() const
{
    return QSize(728, 90);
}
