#pragma once

// Settings of the player and the updater, in a per-user INI file ($XDG_CONFIG_HOME/HalvioPlayer/
// settings.ini, or the file HALVIO_SETTINGS names). A missing file or key gives the default.

#include <QString>
#include <QtGlobal>

namespace halvio {

struct Settings {
    int textBudgetMiB = 256;     // display/textBudgetMiB: the pictures of text boxes, together
    double playbackSpeed = 1.0;  // playback/speed: 0.5 to 2.0 in steps of 0.25, the pitch kept
    QString updateHost;          // empty: no update check
    int updatePort = 80;
    QString servletPath = QStringLiteral("qlv/servlet/Qlv");
    QString productCode = QStringLiteral("HV");
    QString makerWebAddress = QStringLiteral("https://www.halvio.example/");
    QString installerName = QStringLiteral("qvp_update");
    // Base64 of the raw 32-byte Ed25519 key that signs update packages; empty: no package is
    // trusted, so none is installed.
    QString updatePublicKey;
    qint64 maxPackageBytes = qint64(512) << 20;
    int connectTimeoutMs = 5000;  // to reach the update server
    int answerTimeoutMs = 15000;  // a connected server that sends nothing for this long is given up
    qint64 unpackMaxBytes = qint64(2) << 30;        // what one lecture may expand to
    qint64 unpackMinFreeBytes = qint64(512) << 20;  // what unpacking leaves free on the disk
    // flash/maxMovieBytes: an SWF movie that declares or inflates to more is not played (0: no
    // bound); flash/firstFrameTimeoutMs: a movie handed to the SWF player that shows no frame in
    // this time ends its window (0: no bound); flash/openEndedMaxMs: a movie whose main timeline
    // cannot tell its end (one frame) is done after this long at most (0: no bound).
    qint64 flashMaxMovieBytes = qint64(64) << 20;
    int flashFirstFrameTimeoutMs = 15000;
    int flashOpenEndedMaxMs = 300000;
    QString dataFolder;     // empty: $XDG_DATA_HOME/HalvioPlayer
    QString programFolder;  // empty: from the registered open command

    // playback/resume: "ask" offers to resume a lecture left before its end, "always" resumes at
    // once, "never" neither offers nor remembers.
    QString resumeMode = QStringLiteral("ask");

    static QString FilePath();
    static Settings Load();
    bool Save() const;

private:
    bool WriteTo(const QString& iniPath) const;
};

}  // namespace halvio
