#pragma once

#include <QString>
#include <vector>

namespace rastek {

// A mounted volume, the stand-in for a drive letter: its root path and its label.
struct Volume {
    QString root;
    QString name;
};

// The mounted volumes that hold real file systems (a device, or a network share): "/" first,
// then the others by root path.
std::vector<Volume> mountedVolumes();

// The root of the listed volume that holds `path` (by its text; "/" holds every path).
QString volumeRootOf(const QString& path);

bool isVolumeRoot(const QString& path);

// `directory` and `name` joined by one "/" (none is added after "/").
QString joinPath(const QString& directory, const QString& name);

} // namespace rastek
