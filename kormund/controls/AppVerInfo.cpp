#include "kormund/controls/AppVerInfo.h"

namespace kormund {

TAppVerInfo::TAppVerInfo(QObject* owner, const std::string& fileName) : QObject(owner), FileName_(fileName) {}
void TAppVerInfo::ReadVersionInfo() {}
std::string TAppVerInfo::QueryVersionString(const std::string&) const { return {}; }

}  // namespace kormund
