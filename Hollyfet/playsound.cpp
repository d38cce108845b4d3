#include "BuiltinCommon.h"
#include "BuiltinFunctions.h"

#include <QAudioOutput>
#include <QCoreApplication>
#include <QFileInfo>
#include <QMediaPlayer>
#include <QThread>
#include <QUrl>

using namespace Hollyfet;

namespace {

// A count that is not a number plays once; so does one below 1, as a sound
// that loops for ever could never be stopped.
int loopCount(const QString& text)
{
    bool isNumber = false;
    const int count = text.toInt(&isNumber, 10);
    return isNumber && count > 0 ? count : 1;
}

bool isAudioThread()
{
    const QCoreApplication* application = QCoreApplication::instance();
    return application && QThread::currentThread() == application->thread();
}

// Starts the sound and returns; the player deletes itself once the sound has
// ended or failed (the application deletes one still playing at exit).
void startPlaying(const QString& path, int loops)
{
    auto* player = new QMediaPlayer(QCoreApplication::instance());
    player->setAudioOutput(new QAudioOutput(player));
    QObject::connect(player, &QMediaPlayer::errorOccurred, player, &QObject::deleteLater);
    QObject::connect(player, &QMediaPlayer::mediaStatusChanged, player, [player](QMediaPlayer::MediaStatus status) {
        if (status == QMediaPlayer::EndOfMedia || status == QMediaPlayer::InvalidMedia)
            player->deleteLater();
    });
    player->setSource(QUrl::fromLocalFile(path));
    player->setLoops(loops);
    player->play();
}

} // namespace

// "Play Sound": plays a sound file in the background; the build does not wait
// for it.
namespace BIPlaySoundNamespace {

long execute(int argc, char** argv, KMultiFlowDoc* doc, std::string& log)
{
    return runGuarded(Name, log, [&]() -> long {
        if (!doc)
            return -1;
        ArgumentParser parser(Name);
        TextOption& file = parser.addText("1", "file", "sound file name", Presence::Required);
        TextOption& loops = parser.addText("2", "loops", "loops", Presence::Required);
        parser.parse(argc, argv);

        const QString path = quotedValue(file.value());
        if (path.isEmpty() || !QFileInfo(path).isFile()) {
            appendLogLine(log, "Error: the input sound file does not exist!\r\n");
            return -1;
        }
        // The player lives in the event loop of the application's thread.
        if (!isAudioThread()) {
            appendLogLine(log, "Error: sounds can only be played on the user interface thread!\r\n");
            return -1;
        }
        startPlaying(path, loopCount(decodedTrimmed(loops.value())));
        return 0;
    });
}

} // namespace BIPlaySoundNamespace
