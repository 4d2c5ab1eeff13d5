// Measured-response import, past reading the file: the first byte picks the format, the rest is the
// file.
#include <cstdint>
#include <string>

#include "kormund/dsp/impdata.h"
#include "ui/Dialogs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static ui::ScriptedResponder responder;
    static kormund::TFreqGrid grid = [] {
        kormund::TFreqGrid g;
        for (int i = 0; i <= 400; ++i) g.FreqGrid[size_t(i)] = 20 + 60 * i;
        return g;
    }();
    ui::SetResponder(&responder);
    responder.calls.clear();
    if (size < 1) return 0;
    const std::string path = "/fuzz/measured.txt";
    const std::string file(reinterpret_cast<const char*>(data) + 1, size - 1);
    kormund::ImpData d;
    d.ImportFormat = int32_t(data[0] % 12);  // 11 is out of range on purpose
    d.ImpDataForm.Edit1 = path;
    kormund::ImportContext ctx;
    ctx.Grid = &grid;
    ctx.SetupFolder = "/nonexistent/";
    ctx.ReadFile = [&](const std::string& name) {
        shell::RegularFile r;
        if (name == path) {
            r.Status = shell::RegularFile::Read;
            r.Bytes = file;
        }
        return r;
    };
    try {
        kormund::ImportMeasurementFiles(d, ctx);
    } catch (const kormund::EConvertError&) {
    }
    return 0;
}
