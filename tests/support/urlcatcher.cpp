/*
 * Appends each URL it is handed to a list, keeping order and duplicates.
 */
#include "urlcatcher.h"

namespace NuvvTest {

void UrlCatcher::open(const QUrl& url)
{
    urls.append(url);
}

} // namespace NuvvTest
