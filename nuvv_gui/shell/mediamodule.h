#pragma once

namespace Util {
class ModuleLoader;
}

// The GUI's media module nuvv_media: Qt Multimedia, Qt Quick and QML, and what the client
// makes on them (the call scenes, the voice-message player, the microphone). It is loaded
// when one of them is first needed: the windows before map none of those libraries.
const Util::ModuleLoader& mediaModule();
