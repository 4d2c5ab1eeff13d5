#pragma once
// Reads six strings of the program's own version block, for the system's default language with
// code page 1252.
#include <QObject>
#include <cstdint>
#include <string>

namespace kormund {

class TAppVerInfo : public QObject {
    Q_OBJECT
public:
    // fileName empty = the program's own file.
    explicit TAppVerInfo(QObject* owner = nullptr, const std::string& fileName = {});

    void ReadVersionInfo();
    std::string QueryVersionString(const std::string& key) const;

    const std::string& CompanyName() const { return CompanyName_; }
    const std::string& FileDescription() const { return FileDescription_; }
    const std::string& FileVersion() const { return FileVersion_; }
    const std::string& LegalCopyright() const { return LegalCopyright_; }
    const std::string& OriginalFilename() const { return OriginalFilename_; }
    const std::string& Comments() const { return Comments_; }
    const std::string& FileName() const { return FileName_; }

private:
    std::string FileName_;
    uint32_t BlockSize_ = 0;
    const void* Block_ = nullptr;  // the block while it is read
    std::string CompanyName_, FileDescription_, FileVersion_, LegalCopyright_, OriginalFilename_, Comments_;
};

}  // namespace kormund
