/*
 * Registers the client's QML types; the static local runs its lambda on the first call only, even
 * with several threads.
 */
#include "qmlcomponents.h"

#include "talk/videosource.h"
#include "videofeed.h"

#include <QtQml/qqml.h>

namespace QmlComponents {

void registerTypes()
{
    static const bool registered = [] {
        qmlRegisterType<VideoSource>("zubb.qmlcomponents", 1, 0, "VideoSource");
        qmlRegisterType<VideoFeed>("zubb.qmlcomponents", 1, 0, "VideoFeed");
        return true;
    }();
    Q_UNUSED(registered)
}

} // namespace QmlComponents
