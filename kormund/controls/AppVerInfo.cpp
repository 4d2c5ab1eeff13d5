/*
 * Reads the version block of a file, the running executable when no name is given, once at
 * construction and keeps six of its strings. Block_ points at the block only during
 * ReadVersionInfo, so QueryVersionString returns empty at any other time.
 */
#include "kormund/controls/AppVerInfo.h"

#include <cstdio>
#include <optional>

#include "verinfo/VerInfo.h"

namespace kormund {

TAppVerInfo::TAppVerInfo(QObject* owner, const std::string& fileName)
    : QObject(owner), FileName_(fileName.empty() ? verinfo::OwnExecutablePath() : fileName) {
    ReadVersionInfo();
}

void TAppVerInfo::ReadVersionInfo() {
    const std::optional<verinfo::VersionInfo> block = verinfo::ReadVersionInfo(FileName_);
    if (!block) return;  // no block: all six stay empty
    BlockSize_ = 1;
    // Points into the local optional and is reset before that optional goes out of scope.
    Block_ = &*block;
    CompanyName_ = QueryVersionString("CompanyName");
    FileDescription_ = QueryVersionString("FileDescription");
    FileVersion_ = QueryVersionString("FileVersion");
    LegalCopyright_ = QueryVersionString("LegalCopyright");
    OriginalFilename_ = QueryVersionString("OriginalFilename");
    Comments_ = QueryVersionString("Comments");
    Block_ = nullptr;
    BlockSize_ = 0;
}

std::string TAppVerInfo::QueryVersionString(const std::string& key) const {
    if (!Block_) return {};
    char language[16];
    // The language id as four lowercase hex digits, joined with code page 04E4; a missing or empty
    // value gives "".
    std::snprintf(language, sizeof language, "%.4x", static_cast<unsigned>(verinfo::SystemDefaultLangId()));
    const std::string path = std::string("\\StringFileInfo\\") + language + "04E4\\" + key;
    const auto value = verinfo::QueryValue(*static_cast<const verinfo::VersionInfo*>(Block_), path);
    return value && !value->empty() ? *value : std::string();
}

}  // namespace kormund
