/*
 * Runs the board's byte handshake over any ByteLink, reporting each step through TransferView and
 * keeping replies and data in TransferBuffers. CommandTransaction sends start, command, memory
 * number, length, the image in blocks and end, checking the echoes that matter. ReceiveTransaction
 * sends a read-memory command, then takes begin, command, program, length, data and end from the
 * board, echoing each. The three LinkRules tables give USB, Ethernet and serial their texts, pump
 * passes and open/close order. The receive steps must run in ReceiveTransaction's order, since
 * ReceiveData reads the length that ReceiveLength left in ReceiveBuffer.
 */
#include "kormund/Handshake.h"

#include <algorithm>

namespace kormund {

// USB names the link after opening it and copies each step to the status window. It closes after
// success and reopens for the board's answer to a read, and a blank length makes it probe the
// board again.
const LinkRules UsbRules = {
    .ComLabel = "Comunication: USB", .LabelAfterOpen = true, .OpenPumps = 50, .StepPumps = 50,
    .StatusSteps = true, .StartMismatch = "  " KOR_EXCL "ERROR!! HEADER NO VALID(", .AnyMemoryAnswer = false,
    .ProgramNumberCopied = true, .CurrentMemoryToSpin = true, .LengthInOneSend = false,
    .DspSuffix = " DSP Program ", .GaugeFromZero = false, .ReceivedEnd = true, .OkPumps = 50, .CopiedPumps = 0,
    .CloseAfterSuccess = true,
    .OpenBeforeRead = false, .ReopenAfterCommand = true, .ReadProgramText = true, .ReadPumps = 100,
    .BeginMismatchValue = true, .ReceivedBegin = false, .BlankReprobes = true,
    .FrameOpensLink = true, .FrameNeedsConnection = false, .FrameByteByByte = false, .FrameClosesStatus = false,
};

// Ethernet names the link before opening and accepts any memory number in reply. It sends the
// length in one write and stays open after success, so a read opens it first instead.
const LinkRules EthernetRules = {
    .ComLabel = "Comunication: ETHERNET", .LabelAfterOpen = false, .OpenPumps = 1, .StepPumps = 50,
    .StatusSteps = true, .StartMismatch = "  " KOR_EXCL "ERROR!! DATA NO VALID(", .AnyMemoryAnswer = true,
    .ProgramNumberCopied = false, .CurrentMemoryToSpin = false, .LengthInOneSend = true,
    .DspSuffix = " DSP Program", .GaugeFromZero = false, .ReceivedEnd = false, .OkPumps = 0, .CopiedPumps = 1,
    .CloseAfterSuccess = false,
    .OpenBeforeRead = true, .ReopenAfterCommand = false, .ReadProgramText = false, .ReadPumps = 100,
    .BeginMismatchValue = true, .ReceivedBegin = false, .BlankReprobes = false,
    .FrameOpensLink = false, .FrameNeedsConnection = true, .FrameByteByByte = false, .FrameClosesStatus = false,
};

// Serial shows no label and no step copies, so Show only sets the text. The gauge starts at 0, and
// BEGIN is reported on receipt.
const LinkRules SerialRules = {
    .ComLabel = nullptr, .LabelAfterOpen = false, .OpenPumps = 0, .StepPumps = 0,
    .StatusSteps = false, .StartMismatch = "  " KOR_EXCL "ERROR!! HEADER NO VALID(", .AnyMemoryAnswer = false,
    .ProgramNumberCopied = false, .CurrentMemoryToSpin = true, .LengthInOneSend = false,
    .DspSuffix = "", .GaugeFromZero = true, .ReceivedEnd = true, .OkPumps = 0, .CopiedPumps = 0,
    .CloseAfterSuccess = false,
    .OpenBeforeRead = false, .ReopenAfterCommand = false, .ReadProgramText = true, .ReadPumps = 0,
    .BeginMismatchValue = false, .ReceivedBegin = true, .BlankReprobes = false,
    .FrameOpensLink = true, .FrameNeedsConnection = false, .FrameByteByByte = true, .FrameClosesStatus = true,
};

namespace {

// Zero passes, as several rules give, skip the pump.
void Pump(TransferView& view, int passes) {
    if (passes > 0) view.Pump(passes);
}

// A step's text; where the rules say, copied to the status window and followed by the passes.
void Show(TransferView& view, const LinkRules& r, const std::string& text) {
    view.Info(text);
    if (!r.StatusSteps) return;
    view.CopyInfo();
    Pump(view, r.StepPumps);
}

void SendByte(ByteLink& link, uint8_t b) { link.Send(&b, 1); }

bool Reply(ByteLink& link, TransferBuffers& buf) { return link.Reply(buf.LastReply); }

void ShowSurplus(TransferView& view) {
    view.Info(SurplusDataText);
    view.Refresh();
}

// One byte of a receive step. The board sends it alone and waits for its echo: more with it is no
// part of the memory.
bool Byte(ByteLink& link, TransferView& view, TransferBuffers& buf, uint8_t& b) {
    // Quiet(0) returning false means more bytes are already waiting behind this one.
    if (!link.Byte(b)) return false;
    buf.LastReply = b;
    if (link.Quiet(0)) return true;
    ShowSurplus(view);
    return false;
}

std::string DataSuffix(TransferView& view, const LinkRules& r, uint8_t cmd) {
    if (cmd == CmdWriteMemory || cmd == CmdReadMemory) return " to Memory " + view.MemoryText();
    if (cmd == CmdUploadDspProgram) return r.DspSuffix;
    return "";
}

// The text of a receive step, then its passes.
void Step(TransferView& view, const char* text) {
    view.Info(text);
    view.Pump(ReceiveStepPumps);
}

}  // namespace

bool CommandTransaction(ByteLink& link, TransferView& view, TransferBuffers& buf, const LinkRules& r, uint8_t cmd,
                        uint8_t mem, uint16_t length, bool showStatus) {
    // Checked before the link is opened or the status window shown.
    if (length > ImageBufferSize) {  // never send past the image buffer
        view.Info(LengthBeyondImageText);
        view.Refresh();
        return false;
    }
    // 1. Open the link.
    if (showStatus) view.ShowStatus();
    // A null ComLabel shows nothing; LabelAfterOpen decides whether the name comes before or after
    // Open.
    auto name = [&] {
        if (!r.ComLabel) return;
        view.ComLabel(r.ComLabel);
        Pump(view, r.OpenPumps);
    };
    if (!r.LabelAfterOpen) name();
    const bool opened = link.Open();
    if (r.LabelAfterOpen) name();
    if (!opened) {
        view.CloseStatus();
        return false;
    }
    // 2. Blocks and the rest.
    view.SetProgressMax(length);
    if (r.GaugeFromZero) view.SetProgress(0);
    // length = blocks × BlockSize + rest, with rest below BlockSize. A length that is an exact
    // multiple has no rest step.
    const int blocks = length / int(BlockSize);
    const int rest = length - int(BlockSize) * blocks;
    // 3. Start: only what comes after it is an answer.
    Show(view, r, "Sending START...");
    // Flushed so a stale byte is not read as the start echo.
    link.Flush();
    SendByte(link, StartByte);
    if (!Reply(link, buf)) return false;
    if (buf.LastReply != StartByte) {
        view.Info(r.StartMismatch + std::to_string(buf.LastReply) + ")");
        Pump(view, r.StepPumps);
        return false;
    }
    // 4. Command: its answer is not examined.
    Show(view, r, "Received START...");
    Show(view, r, "Sending COMMAND...");
    SendByte(link, cmd);
    if (!Reply(link, buf)) return false;
    Show(view, r, "Received COMMAND...");
    // 5. Memory number.
    Show(view, r, "Sending PROGRAM NUMBER...");
    SendByte(link, mem);
    if (!Reply(link, buf)) return false;
    // The memory number the board reports. It differs from mem only in the accept-any branch
    // below, and for CmdCurrentMemory it reaches the memory spin after END.
    uint8_t answered = mem;
    if (buf.LastReply == mem) {
        if (r.ProgramNumberCopied) {
            Show(view, r, "Received Program Number...");
        } else {
            view.Info("Received Program Number...");
            Pump(view, r.StepPumps);
        }
    } else if (buf.LastReply == ProtectedReply) {
        view.Refresh();
        view.ShowProtected(ProtectedText);
        link.Close();
        return false;
    } else if (r.AnyMemoryAnswer || cmd == CmdCurrentMemory) {
        answered = buf.LastReply;
        if (r.StatusSteps) {
            Pump(view, r.StepPumps);
            view.CopyInfo();
            Pump(view, r.StepPumps);
        }
    } else {
        view.Info("  " KOR_EXCL "ERROR!! DATA NO VALID (n_prog)");
        view.Refresh();
        return false;
    }
    // 6. Memory again (not answered), then the length.
    SendByte(link, mem);
    Show(view, r, "Sending LONG...");
    const uint8_t lengthBytes[2] = {uint8_t(length >> 8), uint8_t(length & 0xFF)};
    // The length goes big-endian and only the low byte's echo is checked. For example, 3570 =
    // 0x0DF2 sends 0D F2 and expects F2.
    if (r.LengthInOneSend) {
        link.Send(lengthBytes, 2);
    } else {
        SendByte(link, lengthBytes[0]);
        SendByte(link, lengthBytes[1]);
    }
    if (!Reply(link, buf)) return false;
    if (buf.LastReply != lengthBytes[1]) {
        view.Info(WrongLengthAnswerText);
        Pump(view, r.StepPumps);
        return false;
    }
    // 7.
    Show(view, r, "Received LONG...");
    Show(view, r, "Sending DATA..." + DataSuffix(view, r, cmd));
    // 8. Blocks, each answered by one byte that is not examined.
    for (int j = 0; j < blocks; ++j) {
        // Each block is read from ImageBuffer at j × BlockSize, and the gauge shows the bytes sent
        // so far.
        link.Send(buf.ImageBuffer.data() + BlockSize * size_t(j), BlockSize);
        if (!Reply(link, buf)) return false;
        view.SetProgress(int(BlockSize) * (j + 1));
        if (r.StatusSteps) view.AddTotalProgress(int(BlockSize));
        Pump(view, r.StepPumps);
    }
    // 9. The rest.
    if (rest > 0) {
        link.Send(buf.ImageBuffer.data() + BlockSize * size_t(blocks), size_t(rest));
        if (!Reply(link, buf)) return false;
    }
    // 10. End.
    Show(view, r, "Sending END...");
    SendByte(link, EndByte);
    if (!Reply(link, buf)) return false;
    // END must echo exactly; anything else fails after all the data was sent.
    if (buf.LastReply != EndByte) {
        view.Refresh();
        view.ShowMessage("ERROR");
        view.Info(" " KOR_EXCL "ERROR!! DATA NO VALID (END)");
        Pump(view, r.StepPumps);
        return false;
    }
    // 11.
    if (r.ReceivedEnd) {
        view.Info("Received END...");
        Pump(view, r.StepPumps);
    }
    view.Info("Communication OK...");
    Pump(view, r.OkPumps);
    if (r.StatusSteps) view.CopyInfo();
    Pump(view, r.CopiedPumps);
    if (r.CloseAfterSuccess) link.Close();
    // The spin takes the board's answer, not the number asked for.
    if (cmd == CmdCurrentMemory && r.CurrentMemoryToSpin) view.SetMemoryNumber(answered);
    view.CloseStatus();
    return true;
}

// ---- Receive transaction ----

bool ReceiveBegin(ByteLink& link, TransferView& view, TransferBuffers& buf, const LinkRules& r) {
    Step(view, "Receiving BEGIN...");
    // PrepareReceive runs before the first board byte is taken.
    if (!link.PrepareReceive()) return false;
    uint8_t b;
    if (!Byte(link, view, buf, b)) return false;
    if (b != StartByte)  // shown, not fatal
        view.Info(r.BeginMismatchValue ? "  " KOR_EXCL "ERROR!! El dato no es el esperado(" + std::to_string(b) + ")"
                                       : "  " KOR_EXCL "ERROR!! El dato no es el esperado (129)");
    if (r.ReceivedBegin) view.Info("Received BEGIN...");
    // StartByte is echoed whatever arrived, so a mismatch lets the exchange go on.
    SendByte(link, StartByte);
    return true;
}

namespace {
bool Echo(ByteLink& link, TransferView& view, TransferBuffers& buf, const char* text) {
    Step(view, text);
    uint8_t b;
    if (!Byte(link, view, buf, b)) return false;
    SendByte(link, b);
    return true;
}
}  // namespace

bool ReceiveCommand(ByteLink& link, TransferView& view, TransferBuffers& buf) {
    return Echo(link, view, buf, "Receiving COMMAND...");
}

bool ReceiveProgram(ByteLink& link, TransferView& view, TransferBuffers& buf) {
    return Echo(link, view, buf, "Receiving PROGRAM...");
}

bool ReceiveLength(ByteLink& link, TransferView& view, TransferBuffers& buf, const LinkRules& r) {
    Step(view, "Receiving LONG...");
    // Each length byte is echoed as it comes, and both stay at ReceiveBuffer[0..1] for
    // ReceiveData.
    for (size_t i = 0; i < 2; ++i) {
        if (!Byte(link, view, buf, buf.ReceiveBuffer[i])) return false;
        SendByte(link, buf.ReceiveBuffer[i]);
    }
    const bool blank = buf.ReceiveBuffer[0] == BlankLengthByte && buf.ReceiveBuffer[1] == BlankLengthByte;
    // A blank length under these rules is answered by a probe instead, which always ends the
    // receive.
    if (blank && r.BlankReprobes) return ReprobeBlankBoard(link, view, buf, r);
    view.Info("Received LONG...");
    return true;
}

bool ReprobeBlankBoard(ByteLink& link, TransferView& view, TransferBuffers& buf, const LinkRules& r) {
    link.Close();
    view.Reconnect();
    // A probe uses memory 0 and length 0 with no status window, so no data blocks go out.
    const bool answered = CommandTransaction(link, view, buf, r, CmdProbe, 0, 0, false);
    if (!answered) link.Close();  // a probe that failed may leave the link open
    // BlankMemory gets whether the probe was answered. The result is false because no memory data
    // follows.
    view.BlankMemory(answered);
    return false;
}

namespace {

enum class Gathered { Whole, Silence, Surplus };

// Appends the bytes of reads until `want` came. More than `want` is no block of the memory: the
// board sent bytes that the length it gave has no room for (in the reads, or waiting after them
// while the board should wait for the acknowledgement), and none of them is appended.
Gathered Gather(ByteLink& link, TransferBuffers& buf, size_t& pos, size_t want) {
    size_t got = 0;
    // pos carries over between calls, so blocks land one after another from ReceiveBuffer[0].
    while (got < want) {
        const std::span<const uint8_t> bytes = link.Read();
        if (bytes.empty()) return Gathered::Silence;
        // A read larger than what is still owed is refused whole, not split.
        if (bytes.size() > want - got) return Gathered::Surplus;
        std::copy(bytes.begin(), bytes.end(), buf.ReceiveBuffer.begin() + long(pos));
        pos += bytes.size();
        got += bytes.size();
    }
    // Once want bytes have come, nothing may be waiting; if Quiet(0) returns false, the result is
    // a surplus.
    return link.Quiet(0) ? Gathered::Whole : Gathered::Surplus;
}

// A block or the rest, gathered whole; false (and, for a surplus, the text) otherwise.
bool GatherStep(ByteLink& link, TransferView& view, TransferBuffers& buf, size_t& pos, size_t want) {
    const Gathered g = Gather(link, buf, pos, want);
    if (g == Gathered::Surplus) ShowSurplus(view);
    return g == Gathered::Whole;
}

bool DataBlocks(ByteLink& link, TransferView& view, TransferBuffers& buf, const LinkRules& r) {
    // Same blocks-and-rest split as CommandTransaction, so both sides acknowledge at the same
    // points.
    const int blocks = buf.ReceivedLength / int(BlockSize);
    const int rest = buf.ReceivedLength % int(BlockSize);
    size_t pos = 0;
    for (int j = 0; j < blocks; ++j) {
        if (!GatherStep(link, view, buf, pos, BlockSize)) return false;
        view.ShowStatus();
        view.Info("Receive data...");
        Pump(view, r.ReadPumps);
        view.SetProgressMax(buf.ReceivedLength);
        view.Info("LONG : " + std::to_string(buf.ReceivedLength));
        // The acknowledgement is the block's last byte, echoed only after the view has been
        // updated.
        const uint8_t ack = buf.ReceiveBuffer[pos - 1];
        view.AddProgress(int(BlockSize));
        view.Info("Reading Configuration " + view.MemoryText() + " from the " + "Xelb 22");
        SendByte(link, ack);
        Pump(view, r.ReadPumps);
    }
    if (rest != 0) {
        if (!GatherStep(link, view, buf, pos, size_t(rest))) return false;
        const uint8_t ack = buf.ReceiveBuffer[pos - 1];
        view.Info("Rest...");
        Pump(view, r.ReadPumps);
        // After the rest the gauge is set full rather than advanced.
        view.SetProgress(view.ProgressMax());
        SendByte(link, ack);
    }
    return true;
}

}  // namespace

bool ReceiveData(ByteLink& link, TransferView& view, TransferBuffers& buf, const LinkRules& r) {
    // Read before the data, which is gathered from ReceiveBuffer[0] and overwrites both length
    // bytes.
    buf.ReceivedLength = uint16_t(buf.ReceiveBuffer[0] * 256 + buf.ReceiveBuffer[1]);
    if (buf.ReceivedLength > ReceiveLengthLimit) {  // the blank length (0xFFFF) among them
        view.Info(ReceivedLengthRefusedText);
        view.Refresh();
        return false;
    }
    // DataPhase is reset on failure as on success.
    link.DataPhase(true);
    const bool ok = DataBlocks(link, view, buf, r);
    link.DataPhase(false);
    if (ok) view.Info("Data Received...");
    return ok;
}

bool ReceiveEnd(ByteLink& link, TransferView& view, TransferBuffers& buf) {
    Step(view, "Receiving END ...");
    uint8_t b;
    // link.Byte is used directly rather than the Byte helper, so the quiet check below waits
    // EndQuietMs instead of 0.
    if (!link.Byte(b)) return false;
    buf.LastReply = b;
    // After the data the board owes its end byte and nothing more: another byte there, or any
    // byte after it, means the bytes taken for the memory were not all its own.
    const bool end = b == EndByte && link.Quiet(EndQuietMs);
    // A wrong end byte shows ERROR FINAL; a right one followed by more shows the surplus text
    // instead.
    if (b != EndByte) view.Info(" ERROR FINAL...");
    SendByte(link, b);  // the board waits for it either way
    if (!end) {
        if (b == EndByte) ShowSurplus(view);
        view.Refresh();
        return false;
    }
    view.Info("Received END...");
    return true;
}

bool ReceiveTransaction(ByteLink& link, TransferView& view, TransferBuffers& buf, const LinkRules& r, uint8_t mem) {
    // Ethernet opens and shows the status window here, before the read command; USB reopens after
    // it.
    if (r.OpenBeforeRead) {
        if (!link.Open()) {
            view.CloseStatus();
            return false;
        }
        view.ShowStatus();
    }
    // With length 0 no blocks go out, and the command does not show the status window itself.
    if (!CommandTransaction(link, view, buf, r, CmdReadMemory, mem, 0, false)) return false;
    if (r.ReadProgramText) {
        view.Info("Read program...");
        Pump(view, r.ReadPumps);
    }
    if (r.ReopenAfterCommand && !link.Open()) {
        view.CloseStatus();
        return false;
    }
    // Stale bytes are flushed, then StartByte asks the board to begin sending.
    link.Flush();
    SendByte(link, StartByte);
    view.Info("Start comunication...");
    Pump(view, r.ReadPumps);
    // Each step stops the rest when it fails, leaving the status window as that step left it.
    if (!ReceiveBegin(link, view, buf, r) || !ReceiveCommand(link, view, buf) || !ReceiveProgram(link, view, buf) ||
        !ReceiveLength(link, view, buf, r) || !ReceiveData(link, view, buf, r) || !ReceiveEnd(link, view, buf))
        return false;
    view.Info("Comunication is OK...");
    view.CloseStatus();
    return true;
}

}  // namespace kormund
