/*
 * Carries out sound commands given as text. A command goes to the backend in place, and the Qt one
 * parses it and looks up the device by its alias in a map that lasts from one command to the next.
 * A device must be opened before it can play, and an alias must be closed before it can be opened
 * for another path. The end of a play comes back as a posted event, not as a call.
 */
#include "media_commands.hpp"

#include <QAudioOutput>
#include <QCoreApplication>
#include <QMediaPlayer>
#include <QPointer>
#include <QUrl>
#include <map>
#include <memory>

#include "sound_support.hpp"

namespace rastek {
namespace {

// The blanks are part of the match: a bare "play" is no command and parses as Unknown.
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
    void send(const QString& text, QObject* notifyTarget) override
    {
        const MediaCommand command = parseMediaCommand(text);
        switch (command.verb) {
        case MediaCommand::Verb::Open: open(command.alias, command.path); break;
        case MediaCommand::Verb::Play:
            play(command.alias, command.notify ? notifyTarget : nullptr);
            break;
        case MediaCommand::Verb::Close: devices_.erase(command.alias); break;
        case MediaCommand::Verb::Unknown: break;
        }
    }

private:
    void open(const QString& alias, const QString& path)
    {
        // An alias in use keeps its device and its path; open does not replace them.
        if (alias.isEmpty() || devices_.count(alias) || !soundCanPlay()) return;
        devices_.emplace(alias, std::make_unique<Device>(path));
    }

    void play(const QString& alias, QObject* notifyTarget)
    {
        const auto found = devices_.find(alias);
        if (found == devices_.end()) return;
        Device& device = *found->second;
        // Each play drops the notice still due from the one before, so a device has one pending at
        // most, and a play without notify cancels it.
        QObject::disconnect(device.notice);
        if (notifyTarget) {
            // The target may be destroyed while the sound plays; the pointer then turns null and
            // no notice is posted.
            QPointer<QObject> target(notifyTarget);
            device.notice = QObject::connect(
                &device.player, &QMediaPlayer::mediaStatusChanged, &device.player,
                [&device, target](QMediaPlayer::MediaStatus status) {
                    // A file that cannot be played also ends the wait, so the target is not left
                    // waiting for it.
                    if (status != QMediaPlayer::EndOfMedia && status != QMediaPlayer::InvalidMedia)
                        return;
                    QObject::disconnect(device.notice);
                    if (target) postMediaNotice(target);
                });
        }
        // Play rewinds with or without " from 0", which the parser strips but does not record.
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

MediaCommand parseMediaCommand(const QString& text)
{
    const QString command = text.trimmed();
    MediaCommand parsed;
    if (command.startsWith(kOpen)) {
        const QString rest = command.mid(kOpen.size());
        const qsizetype split = rest.lastIndexOf(kAlias);
        // No " alias " gives -1 and an empty path gives 0; both leave the verb Unknown. In "open
        // a.wav alias bell" the split is 5, and the alias starts at 5 + 7 = 12 of the rest.
        if (split <= 0) return parsed;
        parsed.verb = MediaCommand::Verb::Open;
        parsed.path = rest.left(split);
        parsed.alias = rest.mid(split + kAlias.size()).trimmed();
    } else if (command.startsWith(kPlay)) {
        QString rest = command.mid(kPlay.size());
        // The suffixes come off from the end, so their order matters: "bell from 0 notify" becomes
        // "bell from 0", then "bell".
        parsed.notify = rest.endsWith(kNotify);
        if (parsed.notify) rest.chop(kNotify.size());
        if (rest.endsWith(kFromStart)) rest.chop(kFromStart.size());
        parsed.verb = MediaCommand::Verb::Play;
        parsed.alias = rest.trimmed();
    } else if (command.startsWith(kClose)) {
        parsed.verb = MediaCommand::Verb::Close;
        parsed.alias = command.mid(kClose.size()).trimmed();
    }
    return parsed;
}

void sendMediaCommand(const QString& command, QObject* notifyTarget)
{
    backend().send(command, notifyTarget);
}

MediaCommandBackend* setMediaCommandBackend(MediaCommandBackend* backend)
{
    // The pointer is not owned; the caller keeps the backend alive until another takes its place.
    return std::exchange(replacement, backend);
}

QEvent::Type mediaNoticeEvent()
{
    static const auto type = QEvent::Type(QEvent::registerEventType());
    return type;
}

void postMediaNotice(QObject* target)
{
    // The event queue owns the event. As it is delivered later, the receiver may close the device
    // without destroying the player inside its own signal.
    QCoreApplication::postEvent(target, new QEvent(mediaNoticeEvent()));
}

void playUnderAlias(const QString& alias, const QString& path, QObject* notifyTarget)
{
    // Closing comes first because open ignores an alias in use; closing an unknown alias does
    // nothing.
    sendMediaCommand(kClose + alias);
    sendMediaCommand(kOpen + path + kAlias + alias);
    sendMediaCommand(kPlay + alias + kFromStart + kNotify + u' ', notifyTarget);
}

} // namespace rastek
