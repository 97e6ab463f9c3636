#include "media_commands.hpp"

#include <QAudioDevice>
#include <QAudioOutput>
#include <QCoreApplication>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QPointer>
#include <QUrl>
#include <map>
#include <memory>

namespace rastek {
namespace {

const QString kOpen = QStringLiteral("open ");
const QString kAlias = QStringLiteral(" alias ");
const QString kPlay = QStringLiteral("play ");
const QString kFromStart = QStringLiteral(" from 0");
const QString kNotify = QStringLiteral(" notify");
const QString kClose = QStringLiteral("close ");

// One opened device: a player with its own audio output.
struct Device {
    QMediaPlayer player;
    QAudioOutput output;
    QMetaObject::Connection notice;

    explicit Device(const QString& path)
    {
        player.setAudioOutput(&output);
        player.setSource(QUrl::fromLocalFile(path));
    }
};

class QtMediaBackend final : public MediaCommandBackend {
public:
    void send(const QString& command, QObject* notifyTarget) override
    {
        const QString text = command.trimmed();
        if (text.startsWith(kOpen)) open(text.mid(kOpen.size()));
        else if (text.startsWith(kPlay)) play(text.mid(kPlay.size()), notifyTarget);
        else if (text.startsWith(kClose)) devices_.erase(text.mid(kClose.size()).trimmed());
    }

private:
    // The alias is what follows the last " alias ", so a path may hold blanks.
    void open(const QString& rest)
    {
        const qsizetype split = rest.lastIndexOf(kAlias);
        if (split <= 0 || QMediaDevices::audioOutputs().isEmpty()) return;
        const QString alias = rest.mid(split + kAlias.size()).trimmed();
        if (alias.isEmpty() || devices_.count(alias)) return;
        devices_.emplace(alias, std::make_unique<Device>(rest.left(split)));
    }

    void play(QString rest, QObject* notifyTarget)
    {
        const bool notify = rest.endsWith(kNotify);
        if (notify) rest.chop(kNotify.size());
        if (rest.endsWith(kFromStart)) rest.chop(kFromStart.size());
        const auto found = devices_.find(rest.trimmed());
        if (found == devices_.end()) return;
        Device& device = *found->second;
        QObject::disconnect(device.notice);
        if (notify && notifyTarget) {
            QPointer<QObject> target(notifyTarget);
            auto noticeOnce = [&device, target] {
                QObject::disconnect(device.notice);
                if (target) postMediaNotice(target);
            };
            device.notice = QObject::connect(
                &device.player, &QMediaPlayer::mediaStatusChanged, &device.player,
                [noticeOnce](QMediaPlayer::MediaStatus status) {
                    if (status == QMediaPlayer::EndOfMedia || status == QMediaPlayer::InvalidMedia)
                        noticeOnce();
                });
        }
        device.player.setPosition(0);
        device.player.play();
    }

    std::map<QString, std::unique_ptr<Device>> devices_;
};

MediaCommandBackend* replacement = nullptr;

MediaCommandBackend& backend()
{
    // Left open when the program ends, as the devices are.
    static auto* qtBackend = new QtMediaBackend;
    return replacement ? *replacement : *qtBackend;
}

} // namespace

void sendMediaCommand(const QString& command, QObject* notifyTarget)
{
    backend().send(command, notifyTarget);
}

MediaCommandBackend* setMediaCommandBackend(MediaCommandBackend* backend)
{
    return std::exchange(replacement, backend);
}

QEvent::Type mediaNoticeEvent()
{
    static const auto type = QEvent::Type(QEvent::registerEventType());
    return type;
}

void postMediaNotice(QObject* target)
{
    QCoreApplication::postEvent(target, new QEvent(mediaNoticeEvent()));
}

void playUnderAlias(const QString& alias, const QString& path, QObject* notifyTarget)
{
    sendMediaCommand(kClose + alias);
    sendMediaCommand(kOpen + path + kAlias + alias);
    sendMediaCommand(kPlay + alias + kFromStart + kNotify + u' ', notifyTarget);
}

} // namespace rastek
