/*
 * Lists the mounted file systems and finds, by comparing path text, which of them holds a given
 * path. Lookups by path go through mountedVolumes on each call and keep nothing, so they follow
 * mounts that come and go.
 */
#include "volumes.hpp"

#include <QDir>
#include <QStorageInfo>
#include <algorithm>

namespace rastek {
namespace {

// Pseudo file systems (proc, sysfs, tmpfs and the like) name no device.
bool holdsRealFileSystem(const QStorageInfo& storage)
{
    const QByteArray device = storage.device();
    return storage.isValid() &&
           (device.startsWith('/') || device.contains(":/") || device.startsWith("//"));
}

} // namespace

std::vector<Volume> mountedVolumes()
{
    std::vector<Volume> volumes{{QStringLiteral("/"), QString()}};
    for (const QStorageInfo& storage : QStorageInfo::mountedVolumes()) {
        if (storage.isRoot()) {
            volumes.front().name = storage.name();
        } else if (holdsRealFileSystem(storage)) {
            volumes.push_back({storage.rootPath(), storage.name()});
        }
    }
    // Sorting starts at the second element so that "/" stays first; the vector begins with that
    // entry, which keeps begin() + 1 valid even when nothing else is mounted.
    std::sort(volumes.begin() + 1, volumes.end(),
              [](const Volume& a, const Volume& b) { return a.root < b.root; });
    return volumes;
}

QString volumeRootOf(const QString& path)
{
    const QString clean = QDir::cleanPath(path);
    QString root = QStringLiteral("/");
    for (const Volume& volume : mountedVolumes()) {
        // The "/" that joinPath adds keeps "/mnt/usb2" from counting as inside "/mnt/usb". Of
        // nested volumes the longest root wins.
        const bool holds = clean == volume.root || clean.startsWith(joinPath(volume.root, {}));
        if (holds && volume.root.size() > root.size()) root = volume.root;
    }
    return root;
}

bool isVolumeRoot(const QString& path)
{
    return QDir::cleanPath(path) == volumeRootOf(path);
}

QString joinPath(const QString& directory, const QString& name)
{
    return directory.endsWith(u'/') ? directory + name : directory + u'/' + name;
}

} // namespace rastek
