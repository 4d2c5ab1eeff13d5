#pragma once
// The board of the transaction targets, in memory: it answers each byte the host sends with the next
// reply of the fuzzer's script, a length byte (0 = no answer, 255 = the line drops) and that many
// bytes. Once the script is out the line drops at the host's next byte. No real time passes: what
// the board has not sent is silence at once.
#include <algorithm>
#include <cstdint>
#include <deque>
#include <span>
#include <vector>

#include "ftd2xx/ftd2xx.h"

namespace fuzz {

class ReplyScript {
public:
    ReplyScript(const uint8_t* data, size_t size) : bytes_(data, data + size) {}

    // The reply to one byte of the host, appended to out; false when the line is gone.
    bool Answer(std::vector<uint8_t>& out) {
        if (gone_ || pos_ >= bytes_.size()) return !(gone_ = true);
        const uint8_t len = bytes_[pos_++];
        if (len == 255) return !(gone_ = true);
        const size_t n = std::min<size_t>(len, bytes_.size() - pos_);
        out.insert(out.end(), bytes_.begin() + long(pos_), bytes_.begin() + long(pos_ + n));
        pos_ += n;
        return true;
    }
    // Answers every byte; false when the line is gone.
    bool AnswerAll(std::span<const uint8_t> host, std::vector<uint8_t>& out) {
        for (size_t i = 0; i < host.size(); ++i)
            if (!Answer(out)) return false;
        return true;
    }
    bool Gone() const { return gone_; }

private:
    std::vector<uint8_t> bytes_;
    size_t pos_ = 0;
    bool gone_ = false;
};

// The script as the one FTDI device, for the whole of its life.
class ScriptDevice : public ftd2xx::MemoryDevice {
public:
    ScriptDevice(const uint8_t* data, size_t size) : script_(data, size) { ftd2xx::SetMemoryDevice(this); }
    ~ScriptDevice() override { ftd2xx::SetMemoryDevice(nullptr); }
    ScriptDevice(const ScriptDevice&) = delete;
    ScriptDevice& operator=(const ScriptDevice&) = delete;

    bool Written(const uint8_t* data, size_t n) override { return script_.AnswerAll({data, n}, sent_); }
    bool Take(uint8_t* out, size_t n, size_t& got) override {
        got = std::min(n, sent_.size() - taken_);
        std::copy_n(sent_.begin() + long(taken_), got, out);
        taken_ += got;
        return got > 0 || !script_.Gone();
    }

private:
    ReplyScript script_;
    std::vector<uint8_t> sent_;
    size_t taken_ = 0;
};

}  // namespace fuzz
