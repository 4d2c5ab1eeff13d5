#pragma once
// The few settings the update checks keep, in the user's config folder (QSettings, INI format:
// ~/.config/Zorcab/Tavrel.ini and Kormund.ini). Nothing else is stored.
#include <string>

namespace net {

struct UpdateSettings {
    std::string UpdateBaseUrl;    // Tavrel: update folder ending with "/"; empty = no check at all
    std::string VersionUrl;       // Kormund: address of the version text
    std::string DownloadUrl;      // Kormund: address of the new program
    std::string Publisher;        // common name the signer certificate must carry
    std::string TrustStore;       // PEM file of the trusted CA certificates
};

// program is "Tavrel" or "Kormund". Missing keys read as empty.
UpdateSettings LoadUpdateSettings(const std::string& program);
void SaveUpdateSettings(const std::string& program, const UpdateSettings& settings);

}  // namespace net
