// The routing part of the storage content file: per description the delay
// buffers, the sub-channel state of every channel row and the volume of
// every reservoir, written at the end of a run and read at the start of
// the next, so that the continued run routes exactly as one run would.
// Floats are written with nine significant digits and doubles with
// seventeen, which read back to the same values.
#include <cstdio>
#include <functional>

#include "framework/cfile.h"
#include "framework/sigguard.h"
#include "framework/statefiles.h"
#include "framework/strhelp.h"
#include "routing/abfluss.h"
#include "routing/routingdesc.h"
#include "routing/statetext.h"

namespace {

std::size_t At(int i) { return static_cast<std::size_t>(i); }

[[noreturn]] void StateError(std::ostream& out, const char* what, const std::string& name,
                             int position) {
    out << what << name << " (position " << position << ")\n";
    RaiseError(71);
}

}  // namespace

void routingclass::WriteBufferLines(std::string& text, int p, int length, const char* label) {
    for (int t = 0; t <= tracerCount; ++t) {
        AppendFormat(text, "%d %d (tracer/flow index and %s)\n", t, p, label);
        const float* b = delayBuffers[t][p];
        for (int i = 1; i <= length; ++i) {
            AppendFormat(text, "%.9g ", b != nullptr ? static_cast<double>(b[i]) : 0.0);
            if (i % 10 == 0) text += "\n";
        }
        text += "\n";
    }
}

void routingclass::WriteSubChannelLines(std::string& text, int r, int label) {
    const WqTable& w = wqtab[At(r)];
    const int K = static_cast<int>(w.subChannels);
    for (int k = 1; k <= K; ++k) {
        for (int s = 1; s <= subIntervals; ++s)
            AppendFormat(text, "%.9g ", static_cast<double>(w.Qaus[At(k)][At(s)]));
        AppendFormat(text, " (wqtab[local tributary %d].Qaus[subchannel %d][1..%d])\n", label, k,
                     subIntervals);
        AppendFormat(text, "%.9g (wqtab[local tributary %d].qvzuq[subchannel %d])\n",
                     static_cast<double>(w.qvzuq[At(k)]), label, k);
        AppendFormat(text, "%d (wqtab[local tributary %d].lastWritten[subchannel %d])\n",
                     w.lastWritten[At(k)], label, k);
    }
}

void routingclass::ForEachStateBlock(
    const std::function<void(int position, int length, int row, bool inflow)>& block) {
    const int S = subIntervals;
    // The tributaries of every OL and SUMTRIB row, each with the row's
    // sub-channels, then its own position.
    for (int r = 1; r <= olCount + sumtribCount; ++r) {
        const WqTable& w = wqtab[At(r)];
        if (!w.built) continue;
        const std::vector<int>& members = memberList[At(r)];
        for (std::size_t m = 1; m < members.size(); ++m)
            block(PositionOfCode(members[m]), w.bufferLength + S, r, false);
        block(PositionOfRow(r), w.bufferLength + S, r, false);
    }
    // An inflow's sub-channels are those of its own channel row.
    for (int i = 1; i <= zlCount; ++i) {
        const int r = olCount + sumtribCount + i;
        const WqTable& w = wqtab[At(r)];
        if (w.built) block(PositionOfRow(r), w.bufferLength + S, r, true);
    }
}

void routingclass::WriteState(std::string& text) {
    AppendFormat(text, "%d (routing subbasin with tributaries", subbasinCode);
    for (int r = 1; r <= olCount; ++r) AppendFormat(text, " %d", rowCode[At(r)]);
    text += "\n";
    ForEachStateBlock([&](int p, int length, int r, bool inflow) {
        WriteBufferLines(text, p, length, inflow ? "external inflow" : "tributary subbasin");
        WriteSubChannelLines(text, r, r);
    });
    AppendFormat(text, "%d (number of reservoirs)\n", spCount);
    for (int k = 1; k <= spCount; ++k) {
        for (double v : reservoirs[At(k)].state) AppendFormat(text, "%.17g ", v);
        AppendFormat(text, " (reservoir %d)\n", k);
    }
    // What the next step takes from this one besides the channels: the
    // routed outflow that caps the abstractions feeding this description,
    // and the water an abstraction routed after it left for its internal
    // inflows.
    AppendFormat(text, "%.17g (routed outflow in m3/s)\n", routedOutflowM3s);
    for (int i = 1; i <= zlCount; ++i)
        if (zlMode[At(i)] == kInflowIntern)
            AppendFormat(text, "%.9g (internal inflow %d)\n",
                         static_cast<double>(flow[0][PositionOfRow(olCount + sumtribCount + i)]),
                         zlNumber[At(i)]);
    text += "\n\n";
}

void routingclass::ReadBufferLines(StateText& in, const std::string& name, int p, int length,
                                   int& position) {
    std::ostream& out = msg();
    for (int t = 0; t <= tracerCount; ++t) {
        int storedTracer = 0, storedPosition = 0;
        ++position;
        if (!in.Int(storedTracer) || storedTracer != t)
            StateError(out, "error reading tracer code in file ", name, position);
        if (!in.Int(storedPosition) || storedPosition != p)
            StateError(out, "error reading tributary index in file ", name, position);
        in.SkipLine();
        float* b = delayBuffers[t][p];
        for (int i = 1; i <= length; ++i) {
            float v = 0;
            if (!in.Float(v))
                StateError(out, "error reading a delay buffer value in file ", name, position);
            if (b != nullptr) b[i] = v;
        }
    }
}

void routingclass::ReadSubChannelLines(StateText& in, const std::string& name, int r,
                                       int& position) {
    std::ostream& out = msg();
    WqTable& w = wqtab[At(r)];
    const int K = static_cast<int>(w.subChannels);
    for (int k = 1; k <= K; ++k) {
        position += 2;
        for (int s = 1; s <= subIntervals; ++s)
            if (!in.Float(w.Qaus[At(k)][At(s)]))
                StateError(out, "error reading a sub-channel outflow in file ", name, position);
        // Another number of sub-steps or another buffer length shifts the
        // values: the label must follow the last one.
        if (!in.RestBeginsWith("(wqtab["))
            StateError(out,
                       "error reading the sub-channel state (the stored sizes differ from the "
                       "control file's) in file ",
                       name, position);
        in.SkipLine();
        if (!in.Float(w.qvzuq[At(k)]))
            StateError(out, "error reading a sub-channel flood share in file ", name, position);
        // Files that hold no translation end keep the one the warm-up set.
        const bool lastWritten = in.NextLineHolds(".lastWritten[");
        in.SkipLine();
        if (lastWritten) {
            ++position;
            int v = 0;
            if (!in.Int(v) || v < 0 || v > w.bufferLength + subIntervals)
                StateError(out, "error reading the translation end of a sub-channel in file ", name,
                           position);
            w.lastWritten[At(k)] = v;
            in.SkipLine();
        }
    }
}

void routingclass::ReadState(StateText& in, const std::string& name) {
    std::ostream& out = msg();
    int position = 1;
    int code = 0;
    if (!in.Int(code) || code != subbasinCode)
        StateError(out, "error reading subbasin code in file ", name, 1);
    in.SkipLine();
    ForEachStateBlock([&](int p, int length, int r, bool) {
        ReadBufferLines(in, name, p, length, position);
        ReadSubChannelLines(in, name, r, position);
    });
    int count = 0;
    if (!in.Int(count) || count != spCount)
        StateError(out, "error reading reservoir code in file ", name, position + 1);
    in.SkipLine();
    for (int k = 1; k <= spCount; ++k) {
        ++position;
        for (double& v : reservoirs[At(k)].state)
            if (!in.Double(v))
                StateError(out, "error reading the state of a reservoir in file ", name,
                           position + 1);
        in.SkipLine();
        // A lake's water lies on its cells.
        reservoirs[At(k)].SpreadVolume();
    }
    // Files without these lines keep what the warm-up left.
    if (in.LineHolds("(routed outflow in m3/s)")) {
        ++position;
        if (!in.Double(routedOutflowM3s))
            StateError(out, "error reading the routed outflow in file ", name, position);
        in.SkipLine();
    }
    for (int i = 1; i <= zlCount; ++i) {
        if (zlMode[At(i)] != kInflowIntern || !in.LineHolds("(internal inflow")) continue;
        ++position;
        float& water = flow[0][PositionOfRow(olCount + sumtribCount + i)];
        if (!in.Float(water))
            StateError(out, "error reading an internal inflow in file ", name, position);
        in.SkipLine();
    }
}

std::string abflussmodellklasse::StoragePath(const std::string& directory) const {
    std::string name = storageFileName.empty() ? "storage.qmv" : storageFileName;
    PrefixFileName(name, directory);
    return name;
}

void abflussmodellklasse::WriteStorageContent() {
    const std::string path = StoragePath(defaultOutputDirectory);
    std::string text = "[routing_model]\n";
    for (auto& d : routings) d->WriteState(text);
    text += "\n";
    if (!WriteFileAnew(path, text)) {
        // The accent is the Latin-1 byte of the message the users know.
        if (!storageFileName.empty())
            msg() << "couldn\xb4t open file \"" << path
                  << "\" \n(model version doesn\xb4t support this feature or write access "
                     "error)\n";
        else
            msg() << "couldn\xb4t open file " << path
                  << " \n(no filename was given or model version \ndoesn\xb4t support this "
                     "feature or the current user has no write access)\n";
        // The run ends with 61 once every other output is written.
        releaseError = 61;
        return;
    }
    if (stateFiles != nullptr) stateFiles->Add(path);
}

void abflussmodellklasse::ReadStorageContent(const std::string* fileName, int readCode) {
    if (flowControl <= 0 || fileName == nullptr || fileName->empty()) return;
    storageFileName = *fileName;
    if (readCode == 0 || readCode == 2 || readCode == 4) return;
    const std::string path = StoragePath(initialStateDirectory);
    std::string text;
    {
        CFile f = CFile::Open(path, "r");
        if (!f) {
            msg() << "error opening storage content file " << path << "\n";
            RaiseError(61);
        }
        char chunk[65536];
        std::size_t n = 0;
        while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) text.append(chunk, n);
    }
    StateText in(std::move(text));
    if (!in.SkipPastLineHolding("routing_model")) {
        msg() << "error looking for the section routing_model in " << path << "\n";
        RaiseError(71);
    }
    for (auto& d : routings) d->ReadState(in, path);
}
