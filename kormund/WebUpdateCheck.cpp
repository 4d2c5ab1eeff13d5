/*
 * Handles the update check. A fetched version text is trimmed, parsed into four numbers and
 * compared with OwnVersion; when it is newer and the user agrees, NMHTTP1 downloads the update
 * into the temp folder, and its events show and fill the progress window. On success a detached
 * signature is downloaded beside the file and verified against the configured trust store and
 * publisher. Only a verified file is made executable and started, after the link-choice window
 * closes; otherwise both files are deleted and the user is told.
 */
#include "kormund/WebUpdateCheck.h"

#include <QFile>
#include <QLabel>

#include "kormund/Actualizaciones.h"
#include "net/Settings.h"
#include "numbers/Numbers.h"
#include "net/Signature.h"
#include "shell/Shell.h"
#include "ui/Dialogs.h"
#include "ui/Text.h"
#include "ui/Widgets.h"

namespace kormund {

namespace {
// Accepts 1 to 9 decimal digits only, so the value fits in int32 and no sign, space or empty part
// passes; value is left untouched on failure.
bool Decimal(const std::string& s, int32_t& value) {
    if (s.empty() || s.size() > 9) return false;
    int32_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    value = v;
    return true;
}

// Fits a 64-bit byte count into the progress bar's int range: negative values become 0 and values
// above 2147483647 saturate.
int ClampToInt(int64_t v) {
    if (v < 0) return 0;
    return v > 2147483647LL ? 2147483647 : static_cast<int>(v);
}

constexpr const char* NewerQuestion = "There is a newer version. Do you wish to install it?";
constexpr const char* FailedVerification =
    "The downloaded update failed its verification and was deleted. Nothing was installed.";
}  // namespace

WebUpdateCheck::WebUpdateCheck(WebUpdateHost& host, TActualizacionesForm* progressWindow)
    : host_(host), progress_(progressWindow) {
    // Without a supplied window one is created and owned here, so progress_ is never null
    // afterwards.
    if (!progress_) {
        ownedProgress_ = std::make_unique<TActualizacionesForm>();
        progress_ = ownedProgress_.get();
    }
}

WebUpdateCheck::~WebUpdateCheck() = default;

bool WebUpdateCheck::ParseVersionText(const std::string& text, int32_t (&parts)[4]) {
    const size_t d1 = text.find('.');
    if (d1 == std::string::npos) return false;
    const size_t d2 = text.find('.', d1 + 1);
    if (d2 == std::string::npos) return false;
    const size_t d3 = text.find('.', d2 + 1);
    if (d3 == std::string::npos) return false;
    // The build runs to character 12 or the end of the text.
    const size_t buildEnd = std::min<size_t>(text.size(), VersionTextLength);
    const std::string build = d3 + 1 < buildEnd ? text.substr(d3 + 1, buildEnd - d3 - 1) : std::string();
    return Decimal(text.substr(0, d1), parts[0]) && Decimal(text.substr(d1 + 1, d2 - d1 - 1), parts[1]) &&
           Decimal(text.substr(d2 + 1, d3 - d2 - 1), parts[2]) && Decimal(build, parts[3]);
}

bool WebUpdateCheck::IsNewer(const int32_t (&parts)[4]) {
    for (int i = 0; i < 4; ++i) {
        if (parts[i] > OwnVersion[i]) return true;
        if (parts[i] < OwnVersion[i]) return false;
    }
    return false;
}

void WebUpdateCheck::RequestVersionText() {
    const net::UpdateSettings settings = net::LoadUpdateSettings("Kormund");
    if (settings.VersionUrl.empty()) return;
    std::string body;
    if (VerHTTP.Fetch(settings.VersionUrl, body)) VerHTTPSuccess(body);
}

void WebUpdateCheck::VerHTTPSuccess(const std::string& body) {
    // The line end of a text file is not part of the version.
    std::string text = body;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
    int32_t parts[4] = {};
    // An unparsable or not-newer version ends quietly, with no message.
    if (!ParseVersionText(text, parts) || !IsNewer(parts)) return;
    if (ui::MessageDlg(NewerQuestion, ui::MsgType::Information, ui::Buttons::YesNo) != ui::Answer::Yes) return;

    // outputFile_ is set only here, so NMHTTP1Success does nothing until a download has been
    // started.
    outputFile_ = host_.TempFolderPath() + LocalFileName;
    const net::UpdateSettings settings = net::LoadUpdateSettings("Kormund");
    net::DownloadEvents events;
    events.connected = [this] { NMHTTP1Connect(); };
    events.progress = [this](int64_t done, int64_t total) { NMHTTP1PacketRecvd(done, total); };
    events.finished = [this](bool ok, const std::string&) {
        if (ok) NMHTTP1Success();  // errors are swallowed
    };
    NMHTTP1.Start(settings.DownloadUrl, outputFile_, events);
}

void WebUpdateCheck::NMHTTP1Connect() { progress_->show(); }

void WebUpdateCheck::NMHTTP1PacketRecvd(int64_t received, int64_t total) {
    // An unknown (negative) total is shown as 0; sizes are shown in units of 10^6 bytes with 2
    // decimals.
    if (total < 0) total = 0;
    const std::string text = "Downloading Update:  " + num::FloatToStrF(received / 1000000.0, 1, 2) + "Mb  -->  " +
                             num::FloatToStrF(total / 1000000.0, 1, 2) + "Mb";
    progress_->InfoLabel->setText(ui::ToQt(text));
    progress_->ProgressBar->SetMaxValue(ClampToInt(total));
    progress_->ProgressBar->SetProgress(ClampToInt(received));
}

void WebUpdateCheck::NMHTTP1Success() {
    progress_->close();
    if (outputFile_.empty()) return;  // no download was started
    const net::UpdateSettings settings = net::LoadUpdateSettings("Kormund");
    const std::string signature = outputFile_ + ".p7s";
    // The signature URL is the download URL plus ".p7s"; verification runs only if that download
    // succeeded.
    bool verified = NMHTTP1.Download(settings.DownloadUrl + ".p7s", signature, {});
    if (verified)
        verified = net::VerifyDetachedSignature(outputFile_, signature, settings.TrustStore, settings.Publisher).ok;
    // The signature file is removed whatever the outcome.
    QFile::remove(QString::fromStdString(signature));
    if (!verified) {
        QFile::remove(QString::fromStdString(outputFile_));
        ui::MessageDlg(FailedVerification, ui::MsgType::Error, ui::Buttons::OK);
        return;
    }
    host_.CloseConnectForm();
    QFile program(QString::fromStdString(outputFile_));
    // Owner read and execute permissions are added so the downloaded file can be started.
    program.setPermissions(program.permissions() | QFileDevice::ExeOwner | QFileDevice::ReadOwner);
    shell::StartProgram(outputFile_);
}

}  // namespace kormund
