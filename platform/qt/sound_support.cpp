#include "sound_support.hpp"

#include <QAudioDevice>
#include <QMediaDevices>
#include <QtGlobal>
#include <gst/gst.h>

namespace rastek {
namespace {

// Qt 6.4's GStreamer media backend builds every player from these elements and uses them
// unchecked: without "decodebin" (GStreamer's base plugins) making a player crashes the
// program, and without the others it plays nothing. "pulsesink" (the good plugins) is the
// sound output it plays through.
constexpr const char* kPlayerElements[] = {"decodebin", "audioconvert", "audioresample", "volume",
                                           "pulsesink"};

bool gstreamerBackendInUse()
{
    const QByteArray backend = qgetenv("QT_MEDIA_BACKEND");
    return backend.isEmpty() || backend == "gstreamer";
}

// Looked up once: GStreamer reads its plugins once per process.
bool gstreamerHasPlayerElements()
{
    static const bool found = [] {
        if (!gst_init_check(nullptr, nullptr, nullptr)) {
            qWarning("rastek95: no signal sound: GStreamer could not be started");
            return false;
        }
        for (const char* element : kPlayerElements) {
            GstElementFactory* factory = gst_element_factory_find(element);
            if (!factory) {
                qWarning("rastek95: no signal sound: the GStreamer element %s is missing "
                         "(gstreamer1.0-plugins-base, gstreamer1.0-plugins-good)", element);
                return false;
            }
            gst_object_unref(factory);
        }
        return true;
    }();
    return found;
}

} // namespace

bool soundCanPlay()
{
    if (QMediaDevices::audioOutputs().isEmpty()) return false;
    return !gstreamerBackendInUse() || gstreamerHasPlayerElements();
}

} // namespace rastek
