/*
 * Stores the update settings of one program as five strings in a per-user INI file, using
 * QSettings. Loading gives Publisher and TrustStore built-in defaults when their keys are missing
 * and leaves the three address keys empty; saving writes all five keys and syncs.
 */
#include "net/Settings.h"

#include <QSettings>

namespace net {

namespace {
constexpr const char* DefaultPublisher = "Zorcab Acoustics";
constexpr const char* DefaultTrustStore = "/etc/ssl/certs/ca-certificates.crt";

// Opens a new QSettings each time, so every load or save reads the file's current state.
QSettings Open(const std::string& program) {
    return QSettings(QSettings::IniFormat, QSettings::UserScope, "Zorcab", QString::fromStdString(program));
}

// A key that is missing gives the fallback, which is empty unless one is passed.
std::string Read(QSettings& s, const char* key, const char* fallback = "") {
    return s.value(key, QString::fromUtf8(fallback)).toString().toStdString();
}
}  // namespace

UpdateSettings LoadUpdateSettings(const std::string& program) {
    QSettings s = Open(program);
    UpdateSettings r;
    r.UpdateBaseUrl = Read(s, "UpdateBaseUrl");
    r.VersionUrl = Read(s, "VersionUrl");
    r.DownloadUrl = Read(s, "DownloadUrl");
    r.Publisher = Read(s, "Publisher", DefaultPublisher);
    r.TrustStore = Read(s, "TrustStore", DefaultTrustStore);
    return r;
}

void SaveUpdateSettings(const std::string& program, const UpdateSettings& settings) {
    QSettings s = Open(program);
    s.setValue("UpdateBaseUrl", QString::fromStdString(settings.UpdateBaseUrl));
    s.setValue("VersionUrl", QString::fromStdString(settings.VersionUrl));
    s.setValue("DownloadUrl", QString::fromStdString(settings.DownloadUrl));
    s.setValue("Publisher", QString::fromStdString(settings.Publisher));
    s.setValue("TrustStore", QString::fromStdString(settings.TrustStore));
    // Writes the file now rather than when s is destroyed.
    s.sync();
}

}  // namespace net
