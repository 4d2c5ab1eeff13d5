#include "tavrel/WebUpdate.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <utility>
#include <vector>

#include "net/Settings.h"
#include "net/Signature.h"
#include "numbers/Numbers.h"
#include "shell/FileText.h"
#include "shell/Shell.h"
#include "ui/Dialogs.h"
#include "ui/Quit.h"
#include "ui/Wait.h"

namespace tavrel {

namespace {

// StrToInt: optional sign and decimal digits, within 32 bits.
bool StrToInt(const std::string& s, int64_t& value) {
    size_t i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    if (i == s.size()) return false;
    int64_t v = 0;
    for (; i < s.size(); ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
        v = v * 10 + (s[i] - '0');
        if (v > 2147483648LL) return false;
    }
    v = negative ? -v : v;
    if (v > 2147483647LL) return false;
    value = v;
    return true;
}

void DeleteFile(const std::string& path) { QFile::remove(QString::fromStdString(path)); }

// A folder of the check's own inside the temp folder: what the server names lands there and never
// on a file of the program's (its log, its lock) or of anyone else's. Removed with its contents
// when the check ends, unless an installer was started from it.
std::unique_ptr<QTemporaryDir> DownloadFolder(const std::string& tempFolder) {
    auto d = std::make_unique<QTemporaryDir>(QString::fromStdString(tempFolder) + "Zorcabupdate-XXXXXX");
    if (!d->isValid()) return nullptr;
    return d;
}

std::string InFolder(const QTemporaryDir& d, const std::string& name) {
    return QDir(d.path()).filePath(QString::fromLatin1(name.c_str())).toStdString();
}

// A detached signature is a few kilobytes; this bounds what a server can make us read.
constexpr size_t MaxSignatureBytes = 1 << 20;

int ClampToInt(int64_t v) {
    if (v < 0) return 0;
    return v > 2147483647LL ? 2147483647 : static_cast<int>(v);
}

}  // namespace

bool WebUpdate::IsPlainFileName(const std::string& name) {
    if (name.empty() || name == "." || name.find("..") != std::string::npos) return false;
    for (unsigned char c : name)
        if (c == '/' || c == '\\' || c == ':' || c < 0x20 || c == 0x7F) return false;
    return true;
}

WebUpdate::WebUpdate(WebUpdateView& view, std::string tempFolder) : view_(view), temp_(std::move(tempFolder)) {}

void WebUpdate::ActualizaSoftware(const std::array<int32_t, 4>& OwnVersion) {
    // Activation comes again while a question or a download is open; one check at a time.
    if (running_) return;
    running_ = true;
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{running_};

    const net::UpdateSettings settings = net::LoadUpdateSettings("Tavrel");
    const std::string& base = settings.UpdateBaseUrl;
    if (base.empty()) return;  // no update server set: nothing is sent

    PurgeUrlCache();
    std::string text;
    {
        const auto folder = DownloadFolder(temp_);
        if (!folder) return;  // as a version file that cannot be fetched
        const std::string local = InFolder(*folder, VersionInfoFile);
        if (DownloadFile(base + VersionInfoFile, local)) return;
        text = shell::ReadFileBytes(local).value_or(std::string());
        DeleteFile(local);
    }
    if (ui::Ending()) return;
    OfferNewerVersion(text, OwnVersion, settings);
}

void WebUpdate::OfferNewerVersion(std::string_view versionText, const std::array<int32_t, 4>& OwnVersion,
                                  const net::UpdateSettings& settings) {
    const std::string& base = settings.UpdateBaseUrl;
    const std::vector<std::string> lines = shell::SplitLines(versionText);
    if (lines.empty()) {
        ui::MessageDlg("List index out of bounds (0)", ui::MsgType::Error, ui::Buttons::OK);
        return;
    }
    int64_t newest = 0;
    if (!StrToInt(lines[0], newest)) {
        ui::MessageDlg("'" + lines[0] + "' is not a valid integer value", ui::MsgType::Error, ui::Buttons::OK);
        return;
    }
    const int64_t own = 1000LL * OwnVersion[0] + 100LL * OwnVersion[1] + 10LL * OwnVersion[2] + OwnVersion[3];
    if (own >= newest) return;

    // An end signal answers the question No; nothing is fetched or started after it.
    if (ui::MessageDlg(NewerVersionQuestion, ui::MsgType::Information, ui::Buttons::YesNo) == ui::Answer::No) return;
    if (ui::Ending()) return;

    view_.SetDownloadControlsVisible(true);
    if (lines.size() < 2) {
        ui::MessageDlg("List index out of bounds (1)", ui::MsgType::Error, ui::Buttons::OK);
        return;
    }
    const std::string& name = lines[1];
    auto refuse = [&] {
        view_.SetDownloadControlsVisible(false);
        ui::MessageDlg(NotVerifiedText, ui::MsgType::Error, ui::Buttons::OK);
    };
    if (!IsPlainFileName(name)) {
        refuse();
        return;
    }
    const auto folder = DownloadFolder(temp_);
    if (!folder) {  // as an installer that cannot be fetched
        view_.SetDownloadControlsVisible(false);
        return;
    }
    const std::string file = InFolder(*folder, name);
    const std::string signature = file + ".p7s";
    const std::string remote = base + QUrl::toPercentEncoding(QString::fromLatin1(name.c_str())).toStdString();
    if (DownloadFile(remote, file) || ui::Ending()) {
        view_.SetDownloadControlsVisible(false);
        return;
    }
    if (DownloadFile(remote + ".p7s", signature)) {
        if (ui::Ending())
            view_.SetDownloadControlsVisible(false);
        else
            refuse();
        return;
    }
    // The installer is opened once: its bytes are checked and the same open file is started, so
    // nothing put under its name after the check can run.
    const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct Close {
        int fd;
        ~Close() {
            if (fd >= 0) ::close(fd);
        }
    } closeFd{fd};
    std::string bytes;
    struct stat st {};
    // Ours, and no one else may write it: its bytes stay those that were checked.
    const bool ours = fd >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
                     (st.st_mode & 022) == 0 && shell::ReadOpenFile(fd, std::string::npos, bytes) == 0;
    const shell::RegularFile sig = shell::ReadRegularFile(signature, MaxSignatureBytes);
    const net::SignatureCheck check =
        ours && sig.Status == shell::RegularFile::Read && !settings.TrustStore.empty()
            ? net::VerifyDetachedSignatureBytes(bytes, sig.Bytes, net::TrustStore(settings.TrustStore),
                                                settings.Publisher)
            : net::SignatureCheck{};
    if (!check.ok || ui::Ending()) {
        refuse();
        return;
    }
    DeleteFile(signature);
    folder->setAutoRemove(false);  // the installer runs from it
    // A downloaded file carries no execute permission of its own.
    ::fchmod(fd, (st.st_mode & 07777) | S_IRUSR | S_IXUSR);
    shell::StartOpenProgram(fd, name);
    view_.CloseAppImageClick();
}

void WebUpdate::PurgeUrlCache() { net_.PurgeCache(); }

bool WebUpdate::DownloadFile(const std::string& url, const std::string& fileName) {
    if (url.empty()) return false;
    if (ui::Ending()) return true;
    DownloadStartTime = Clock();
    const ui::EndWatch stop([this] { net_.Abort(); });  // an end signal stops it; nothing of it stays
    return !net_.Download(url, fileName, [this](int64_t done, int64_t total) { DownloadProgress(done, total); });
}

void WebUpdate::DownloadProgress(int64_t progress, int64_t progressMax) {
    if (progressMax < 0) progressMax = 0;
    view_.SetInfoText("Downloading " + num::FormatFloat("#,###", progress / 1024.0) + " kb of " +
                      num::FormatFloat("#,### kb", progressMax / 1024.0));
    view_.RepaintInfo();
    // The clock counts whole milliseconds, as the system time does: none elapsed gives no speed.
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock() - DownloadStartTime).count();
    if (ms <= 0)
        view_.SetSpeedText("");
    else
        view_.SetSpeedText(num::FormatFloat("#,###.00  kbytes/sec", progress / (ms / 1000.0) / 1024.0));
    view_.SetGaugeMax(ClampToInt(progressMax));
    view_.SetGaugeProgress(ClampToInt(progress));
    ui::ProcessMessages();
}

}  // namespace tavrel
