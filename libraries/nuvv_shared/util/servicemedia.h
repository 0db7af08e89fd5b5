#pragma once

class QUrl;

// Whether an address a peer's item names is the service's media, fetched by the client on
// its own: anything else would let a peer learn when the item is seen and make the client
// request addresses on the user's network.
namespace ServiceMedia {

// True for http or https on one of the media hosts (ServiceHosts::mediaHosts), or on the
// development service origin that stands for them all, with the port they are served on.
bool isServiceMedia(const QUrl& url);

} // namespace ServiceMedia
