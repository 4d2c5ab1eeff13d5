#pragma once
// The update log: one stamped line per event in the user's temp folder.
#include <ctime>
#include <functional>
#include <string>

namespace tavrel {

class UpdateLog {
public:
    // folder ends with a separator; the log is folder + "Zorcabupdate.log".
    explicit UpdateLog(std::string folder);
    void WriteLog(const std::string& text);
    // Start-up: delete the current log (its ".1" generation stays).
    void DeleteLog();
    std::string Path() const;
    // "[ddd dd mmm, hh:nn] " of the moment t.
    static std::string Stamp(const std::tm& t);

    static constexpr long long RotationLimit = 1048576;

    // When set, each stamped line goes here instead of the file (targets that stay off the disk).
    std::function<void(const std::string& line)> Sink;

private:
    std::string folder_;
};

// The line that records an end of the program asked by a signal ("SIGTERM"); updating: a run is
// under way, which goes on to its end before the program ends.
std::string EndAskedLine(const std::string& signal, bool updating);

}  // namespace tavrel
