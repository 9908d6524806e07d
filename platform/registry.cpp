/*
 * Keeps a map of keys, each with one default value, in a text file that is read afresh for every
 * key operation. Queries parse the file with Load and look the key up; changes parse it, alter the
 * map and write the whole map back with Store, so the object itself holds just the path. Load
 * answers nullopt when an existing file cannot be opened, and callers stop there, so that an
 * unread file is not overwritten with an empty map.
 */
#include "platform/registry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTextStream>

#include <cstdlib>

#include "platform/paths.h"

namespace halvio {

namespace {

// Keeps a value on one line, since Load reads line by line. The backslash is doubled too: without
// that, the two characters \n inside C:\new would come back as a line break.
QString Escape(const QString& s) {
    QString out;
    out.reserve(s.size());
    for (QChar c : s) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else
            out += c;
    }
    return out;
}

QString Unescape(const QString& s) {
    QString out;
    out.reserve(s.size());
    for (qsizetype i = 0; i < s.size(); ++i) {
        // A backslash takes the next character with it: n and r become line breaks, and any other
        // character stands for itself. One at the very end has no partner and is kept.
        if (s[i] == '\\' && i + 1 < s.size()) {
            const QChar n = s[++i];
            out += n == 'n' ? QChar('\n') : n == 'r' ? QChar('\r') : n;
        } else {
            out += s[i];
        }
    }
    return out;
}

}  // namespace

Registry::Registry() : path_(DefaultPath()) {}
Registry::Registry(QString path) : path_(std::move(path)) {}

QString Registry::DefaultPath() {
    if (const char* env = std::getenv("HALVIO_REGISTRY"); env && *env) return QString::fromLocal8Bit(env);
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           "/HalvioPlayer/registry.ini";
}

// The file holds sections "[key]" with lines "Type=REG_SZ|REG_DWORD" and "Default=value".
std::optional<Registry::Keys> Registry::Load() const {
    Keys keys;
    QFile f(path_);
    // A file that does not exist yet counts as an empty registry, so the first CreateKey can go on
    // to write it.
    if (!f.exists()) return keys;
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) return std::nullopt;
    QTextStream in(&f);
    in.setEncoding(QStringConverter::Utf8);
    Value* current = nullptr;
    QString type;
    while (!in.atEnd()) {
        const QString line = in.readLine();
        if (line.startsWith('[') && line.endsWith(']')) {
            // The entry is made even if no lines follow, so a key without a value still exists,
            // with kind None. Map nodes do not move, so the pointer stays valid while later
            // sections are added.
            current = &keys[line.mid(1, line.size() - 2)];
            continue;
        }
        if (!current) continue;
        // Split at the first '=', so a value may contain more of them: "Default=a=b" gives "a=b".
        const qsizetype eq = line.indexOf('=');
        if (eq < 0) continue;
        const QString name = line.left(eq), value = line.mid(eq + 1);
        if (name == "Type") {
            current->kind = value == "REG_DWORD" ? Value::Dword
                            : value == "REG_SZ"  ? Value::String
                                                 : Value::None;
        } else if (name == "Default") {
            // Both readings are stored whatever the kind, so "Type" may come before or after
            // "Default".
            current->text = Unescape(value);
            current->number = static_cast<std::uint32_t>(value.toULongLong());
        }
    }
    return keys;
}

bool Registry::Store(const Keys& keys) const {
    QString text;
    for (const auto& [key, value] : keys) {
        text += '[' + key + "]\n";
        // A key of kind None gets its header alone, which Load reads back as an existing key
        // without a value.
        if (value.kind == Value::String)
            text += "Type=REG_SZ\nDefault=" + Escape(value.text) + '\n';
        else if (value.kind == Value::Dword)
            text += "Type=REG_DWORD\nDefault=" + QString::number(value.number) + '\n';
    }
    QDir().mkpath(QFileInfo(path_).absolutePath());
    // Replaced as a whole, and a link in its place is replaced rather than written through.
    return ReplaceFile(path_, text.toUtf8());
}

RegistryStatus Registry::OpenKey(const QString& key) const {
    const auto keys = Load();
    if (!keys || !keys->count(key)) return RegistryStatus::OpenFailed;
    return RegistryStatus::Ok;
}

RegistryStatus Registry::CreateKey(const QString& key) {
    auto keys = Load();
    if (!keys) return RegistryStatus::OpenFailed;
    // An existing key keeps its value, and the file is not rewritten.
    if (keys->count(key)) return RegistryStatus::Ok;
    (*keys)[key];
    return Store(*keys) ? RegistryStatus::Ok : RegistryStatus::OpenFailed;
}

RegistryStatus Registry::DeleteKey(const QString& key) {
    auto keys = Load();
    if (!keys || !keys->count(key)) return RegistryStatus::OpenFailed;
    // Just the exact name goes; keys whose path begins with it are entries of their own and stay.
    keys->erase(key);
    return Store(*keys) ? RegistryStatus::Ok : RegistryStatus::SetFailed;
}

RegistryStatus Registry::QueryString(const QString& key, QString* value) const {
    const auto keys = Load();
    if (!keys) return RegistryStatus::OpenFailed;
    auto it = keys->find(key);
    if (it == keys->end()) return RegistryStatus::OpenFailed;
    // A key that holds the other type, or nothing yet, leaves *value untouched. A null value
    // pointer merely asks whether a string is there.
    if (it->second.kind != Value::String) return RegistryStatus::QueryFailed;
    if (value) *value = it->second.text;
    return RegistryStatus::Ok;
}

RegistryStatus Registry::QueryDword(const QString& key, std::uint32_t* value) const {
    const auto keys = Load();
    if (!keys) return RegistryStatus::OpenFailed;
    auto it = keys->find(key);
    if (it == keys->end()) return RegistryStatus::OpenFailed;
    if (it->second.kind != Value::Dword) return RegistryStatus::QueryFailed;
    if (value) *value = it->second.number;
    return RegistryStatus::Ok;
}

RegistryStatus Registry::Set(const QString& key, const Value& value) {
    auto keys = Load();
    if (!keys) return RegistryStatus::OpenFailed;
    auto it = keys->find(key);
    if (it == keys->end()) return RegistryStatus::OpenFailed;
    // The whole Value is replaced, so setting a number over a string leaves no old text behind.
    it->second = value;
    return Store(*keys) ? RegistryStatus::Ok : RegistryStatus::SetFailed;
}

RegistryStatus Registry::SetString(const QString& key, const QString& value) {
    Value v;
    v.kind = Value::String;
    v.text = value;
    return Set(key, v);
}

RegistryStatus Registry::SetDword(const QString& key, std::uint32_t value) {
    Value v;
    v.kind = Value::Dword;
    v.number = value;
    return Set(key, v);
}

}  // namespace halvio
