// FUZZ_NETNS: listens on a loopback address, so it runs in a private network namespace.
// The receive transaction over Ethernet (ReadMemoryEthernet, its command transaction first) against a
// module on 127.0.0.2:1001 that answers each byte the host sends with the next reply of the fuzzer's
// script: a length byte (0 = no answer, 255 = the module drops the connection) and that many bytes.
// Once the script is out the module drops the connection at the host's next byte.
#include <QDir>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "FuzzSupport.h"
#include "kormund/Program.h"
#include "kormund/WSerial_Ethernet.h"
#include "kormund/WSerial_Interface.h"

namespace {

const char* const ModuleIp = "127.0.0.2";

// The module's side: one listening socket for the process, one connection at a time.
class ScriptedModule {
public:
    ScriptedModule() {
        listen_ = socket(AF_INET, SOCK_STREAM, 0);
        const int on = 1;
        setsockopt(listen_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(kormund::DeviceTcpPort);
        inet_pton(AF_INET, ModuleIp, &a.sin_addr);
        if (bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(listen_, 4) != 0) __builtin_trap();
        thread_ = std::thread([this] { Loop(); });
    }
    ~ScriptedModule() {
        stop_ = true;
        thread_.join();
        Drop();
        close(listen_);
    }

    void Start(const uint8_t* data, size_t size) {
        std::lock_guard lock(m_);
        script_.assign(data, data + size);
        pos_ = 0;
    }
    void Finish() {
        std::lock_guard lock(m_);
        script_.clear();
        pos_ = 0;
        Drop();
    }

private:
    void Drop() {
        if (conn_ >= 0) close(conn_);
        conn_ = -1;
    }
    void Loop() {
        while (!stop_) {
            pollfd f[2] = {{listen_, POLLIN, 0}, {-1, POLLIN, 0}};
            {
                std::lock_guard lock(m_);
                f[1].fd = conn_;
            }
            if (poll(f, 2, 10) <= 0) continue;
            std::lock_guard lock(m_);
            if (f[0].revents & POLLIN) {
                const int c = accept(listen_, nullptr, nullptr);
                if (c >= 0) {
                    Drop();  // the host reconnects before each transaction
                    conn_ = c;
                    continue;
                }
            }
            if (conn_ < 0 || conn_ != f[1].fd || !(f[1].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            uint8_t in[256];
            const ssize_t got = recv(conn_, in, sizeof in, 0);
            if (got <= 0) {
                Drop();
                continue;
            }
            for (ssize_t i = 0; i < got && conn_ >= 0; ++i) Answer();
        }
    }
    void Answer() {
        if (pos_ >= script_.size()) return Drop();
        const uint8_t len = script_[pos_++];
        if (len == 255) return Drop();
        const size_t n = std::min<size_t>(len, script_.size() - pos_);
        if (n > 0 && send(conn_, script_.data() + pos_, n, MSG_NOSIGNAL) < 0) Drop();
        pos_ += n;
    }

    int listen_ = -1;
    int conn_ = -1;
    std::mutex m_;
    std::vector<uint8_t> script_;
    size_t pos_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

std::unique_ptr<kormund::Program> program;
std::unique_ptr<ScriptedModule> module;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    signal(SIGPIPE, SIG_IGN);
    fuzz::EnsureApplication();
    module = std::make_unique<ScriptedModule>();
    program = std::make_unique<kormund::Program>();
    auto& p = *program;
    p.Library.LibraryFolder = fuzz::Folder();  // the model's library is looked up here
    kormund::MainMenuFormCreate(p);
    kormund::LoadAllMemFormCreate(p);
    kormund::StatusFormCreate(p);
    kormund::WireClientSocket1(p);
    kormund::SetClientSocketAddress(p, ModuleIp);
    p.Connect.EthernetLinked = 1;
    // The module answers at once on loopback: a reply wait of 100 ms instead of 2 s keeps a silent
    // script cheap and still leaves room for a loaded machine.
    p.Serial.Wait_Timer.setInterval(100);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Dialogs();
    auto& p = *program;
    auto& s = p.Serial;
    module->Start(data, size);
    s.EthRxReady = 0;
    s.ReceiveBuffer.fill(0);
    kormund::ReadMemoryEthernet(p, 1);
    kormund::CloseClientSocket(p);
    module->Finish();
    if (s.EthRxCount < 0 || s.EthRxCount > int32_t(kormund::EthRxBufferSize)) __builtin_trap();
    return 0;
}
