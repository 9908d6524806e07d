#pragma once

// Keys under HKEY_CLASSES_ROOT with a default value (a string or a 32-bit number), kept in a
// per-user INI file: one section per key, named by the key path ("HalvioPlayer.Document\Version").
// HALVIO_REGISTRY names another file. Opening, reading and writing fail distinctly so that callers
// can say which step failed. Strings are stored as UTF-8. UI thread only.

#include <QString>

#include <cstdint>
#include <map>
#include <optional>

namespace halvio {

enum class RegistryStatus {
    Ok,
    OpenFailed,   // the key does not exist or the file cannot be read
    QueryFailed,  // the key has no default value of the asked type
    SetFailed,    // the file cannot be written
};

class Registry {
public:
    // Uses HALVIO_REGISTRY, else $XDG_CONFIG_HOME/HalvioPlayer/registry.ini.
    Registry();
    explicit Registry(QString path);

    static QString DefaultPath();
    const QString& path() const { return path_; }

    // Opening fails when the key is absent (as on the system the format comes from): a key must be
    // created by whoever installs the program.
    RegistryStatus OpenKey(const QString& key) const;
    RegistryStatus CreateKey(const QString& key);
    RegistryStatus DeleteKey(const QString& key);

    RegistryStatus QueryString(const QString& key, QString* value) const;
    RegistryStatus QueryDword(const QString& key, std::uint32_t* value) const;
    // Setting needs the key to exist (OpenFailed otherwise).
    RegistryStatus SetString(const QString& key, const QString& value);
    RegistryStatus SetDword(const QString& key, std::uint32_t value);

private:
    struct Value {
        enum Kind { None, String, Dword } kind = None;
        QString text;
        std::uint32_t number = 0;
    };
    using Keys = std::map<QString, Value>;

    std::optional<Keys> Load() const;
    bool Store(const Keys& keys) const;
    RegistryStatus Set(const QString& key, const Value& value);

    QString path_;
};

// Key names the player uses.
inline const QString kRegVersionKey = QStringLiteral("HalvioPlayer.Document\\Version");
inline const QString kRegOpenCommandKey = QStringLiteral("HalvioPlayer.Document\\shell\\open\\command");
inline const QString kRegFilenameKey = QStringLiteral("HalvioPlayer.Document\\Filename");

}  // namespace halvio
