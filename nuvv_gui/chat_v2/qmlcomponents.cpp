/*
 * Makes VideoSource available to QML scenes.
 */
#include "chat_v2/qmlcomponents.h"

#include "talk/videosource.h"

#include <QtQml/qqml.h>

namespace QmlComponents {

void registerTypes()
{
    // The initialiser of a local static runs once, so later calls register nothing.
    static const bool registered = [] {
        qmlRegisterType<VideoSource>("zubb.qmlcomponents", 1, 0, "VideoSource");
        return true;
    }();
    Q_UNUSED(registered)
}

} // namespace QmlComponents
