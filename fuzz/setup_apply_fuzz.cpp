// A setup record applied into a live model: ApplySetupRecord with the editors, on the fuzzer's bytes
// decoded as a record (zero-padded or cut to a whole record) whose mark is made valid, so that every
// input reaches the model. The measured files it names are looked for and not found.
// FUZZ_OPTIONS: -detect_leaks=0
// (the program lives for the run and keeps what it allocates; leaks are still reported at the end)
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "kormund/Program.h"
#include "kormund/dsp/CompMath.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::EnsureApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Dialogs();
    static auto p = [] {
        auto q = std::make_unique<kormund::Program>();
        kormund::InitialiseEditors(*q, false);
        return q;
    }();
    static std::vector<uint8_t> bytes;  // kept for the run: its buffer is not allocated per input
    bytes.assign(data, data + size);
    bytes.resize(kormund::SetupRecordSize, 0);
    kormund::TSetupFileRecord rec;
    kormund::DecodeSetupRecord(bytes.data(), bytes.size(), rec);
    rec.Magic.Length = 5;
    rec.Magic.Chars.replace(0, 5, "QUENF");
    if (!kormund::SetupMagicValid(rec)) __builtin_trap();
    auto& stages = p->Setup.Progresion.Stages;
    stages.clear();  // the record of every stage shown would grow for the run
    try {
        kormund::ApplySetupRecord(*p, rec, "/nonexistent/setup.x22");
    } catch (const kormund::FloatingPointError&) {
        return 0;
    } catch (const kormund::EConvertError&) {
        return 0;
    } catch (const std::out_of_range&) {
        return 0;
    }
    // Without a fault every stage ran to the end.
    if (stages.empty() || stages.back() != std::make_pair(100, std::string("DONE"))) __builtin_trap();
    return 0;
}
