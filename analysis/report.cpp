/*
 * Turns a finished run into JSON and turns such JSON back into a text table. FormatReport walks
 * the world, the watch and the run info once, writing each section through one JsonWriter straight
 * into the string it returns. FormatReportTable parses that text into a Value tree and pulls out
 * members through Reader, which notes a fault in the caller's error string and lets reading go on.
 * The two halves share only kFormat and the member names, so renaming a key on the writing side
 * means renaming it in the table code as well.
 */
#include "analysis/report.h"

#include <cstdio>
#include <optional>

#include "analysis/fire_watch.h"
#include "analysis/text_format.h"
#include "engine/core/json_writer.h"
#include "engine/core/value.h"
#include "engine/scene/world.h"

namespace analysis {

namespace {

// Written by FormatReport and compared exactly by FormatReportTable, so changing it makes the
// table refuse reports written before the change.
constexpr const char* kFormat = "ember-report/1";

// The writer takes a key and then its value as two calls. These helpers keep the pair together and
// may only be used while an object is open.
void Int(engine::JsonWriter& w, const char* key, int64_t v) {
    w.Key(key);
    w.Int(v);
}

void Double(engine::JsonWriter& w, const char* key, double v) {
    w.Key(key);
    w.Double(v);
}

void String(engine::JsonWriter& w, const char* key, std::string_view v) {
    w.Key(key);
    w.String(v);
}

// The key is written even when the moment is unset, with null as its value. Reader::When accepts
// null and prints "-", whereas a missing key would count as a fault.
void Moment(engine::JsonWriter& w, const char* key, const std::optional<RunMoment>& m) {
    w.Key(key);
    if (!m) {
        w.Null();
        return;
    }
    w.BeginObject();
    Int(w, "frame", int64_t(m->frame));
    Double(w, "time", m->time);
    w.EndObject();
}

}  // namespace

// Begin and End calls must stay paired, and inside an object each value needs its key first. The
// member order here is also the order in which FormatReportTable reads, so that its first reported
// fault is the earliest one.
std::string FormatReport(engine::World& world, const FireWatch& watch, const RunInfo& info) {
    std::string out;
    engine::JsonWriter w(out);
    w.BeginObject();
    String(w, "format", kFormat);
    String(w, "scene", world.SceneName());
    Int(w, "frames", int64_t(world.GetTime().frameCount));
    Double(w, "simulatedSeconds", world.GetTime().time);
    Double(w, "wallSeconds", info.wallSeconds);
    // Without provenance the "run" member is left out entirely rather than written as null; the
    // table never reads it.
    if (const Provenance* p = info.provenance) {
        w.Key("run");
        w.BeginObject();
        String(w, "ember", p->version);
        String(w, "command", p->command);
        // JSON numbers above 2^63 do not survive most readers: such seeds are written as text.
        if (p->seed <= uint64_t(INT64_MAX)) Int(w, "seed", int64_t(p->seed));
        else String(w, "seed", std::to_string(p->seed));
        Double(w, "dt", p->dt);
        String(w, "sceneHash", p->sceneHash);
        w.EndObject();
    }

    w.Key("grids");
    w.BeginArray();
    // Each grid becomes one object, in the order the watch holds them; the table numbers its rows
    // by that order.
    for (const GridRecord& g : watch.Grids()) {
        w.BeginObject();
        String(w, "name", g.name);
        w.Key("position");
        w.BeginArray();
        w.Float(g.position.x);
        w.Float(g.position.y);
        w.Float(g.position.z);
        w.EndArray();
        Int(w, "columns", g.width);
        Int(w, "rows", g.height);
        w.Key("cellSize");
        w.Float(g.cellSize);
        Moment(w, "seen", g.seen);
        Moment(w, "built", g.built);
        Moment(w, "burntOut", g.burntOut);
        Moment(w, "ended", g.ended);
        Int(w, "cellsHeated", int64_t(g.heated));
        Int(w, "cellsAlight", int64_t(g.alight));
        Int(w, "cellsExtinguished", int64_t(g.extinguished));
        Double(w, "burntArea", g.burntArea());
        Int(w, "peakAlight", int64_t(g.peakAlight));
        Moment(w, "peakAt", g.peakAt);
        w.EndObject();
    }
    w.EndArray();

    w.Key("terrainWriteBacks");
    w.BeginObject();
    Int(w, "count", int64_t(watch.WriteBacks().count));
    Moment(w, "first", watch.WriteBacks().first);
    Moment(w, "last", watch.WriteBacks().last);
    w.EndObject();

    const ChainTotals& chains = watch.Chains();
    w.Key("nodeChains");
    w.BeginObject();
    Int(w, "seen", int64_t(chains.seen));
    Int(w, "burnt", int64_t(chains.burnt));
    Int(w, "destroyed", int64_t(chains.destroyed));
    Int(w, "replaced", int64_t(chains.replaced));
    Int(w, "removed", int64_t(chains.removed));
    w.EndObject();

    const ArrivalMap& arrivals = watch.Arrivals();
    w.Key("arrival");
    // The caller's flag decides, not the number of texels reached: a run that wrote no arrival map
    // gets null here even if the watch recorded arrivals, and the table then drops its arrival
    // line.
    if (info.arrivalWritten) {
        w.BeginObject();
        Int(w, "texels", int64_t(arrivals.ArrivedCount()));
        Double(w, "latest", arrivals.LatestArrival());
        w.EndObject();
    } else {
        w.Null();
    }

    const engine::Log& log = world.GetLog();
    Int(w, "warnings", int64_t(log.Count(engine::LogLevel::Warning)));
    Int(w, "errors", int64_t(log.Count(engine::LogLevel::Error)));
    w.Key("messages");
    w.BeginArray();
    for (const engine::LogEntry& e : log.Entries()) {
        // Info entries are skipped by level, so the list holds whatever else was logged, in log
        // order, each with its frame.
        if (e.level == engine::LogLevel::Info) continue;
        w.BeginObject();
        Int(w, "frame", int64_t(e.frame));
        String(w, "level", engine::LogLevelName(e.level));
        String(w, "text", e.text);
        w.EndObject();
    }
    w.EndArray();
    w.EndObject();
    // Appended to the string itself once the root object is closed, so the newline lies outside
    // the JSON value.
    out += '\n';
    return out;
}

// ---------------------------------------------------------------------------------------------

namespace {

/// Reads the members the table needs, with the JSON path of the first fault.
class Reader {
public:
    // The error string belongs to the caller and must be empty at this point, because a non-empty
    // one already counts as a fault.
    explicit Reader(std::string& error) : m_error(error) {}
    // Returns the member if its kind fits, otherwise null. Kind::Float stands for any number, so a
    // whole 3 passes where a fraction could appear. With nullable set, a JSON null is returned as
    // a valid pointer, so callers must test IsNull too. Only the first fault is kept: "rows"
    // absent from the third grid gives "/grids/2/rows: missing, expected ...", and later faults
    // leave that text alone.
    const engine::Value* Get(const engine::Value& object, const std::string& path, const char* key,
                             engine::Value::Kind kind, bool nullable = false) {
        const engine::Value* v = object.Find(key);
        const bool number = kind == engine::Value::Kind::Float;
        if (v && ((number && v->IsNumber()) || v->GetKind() == kind || (nullable && v->IsNull()))) return v;
        if (m_error.empty())
            m_error = path + "/" + key + ": " + (v ? "expected " : "missing, expected ") + engine::Value::KindName(kind);
        return nullptr;
    }
    // Yields 0 on a fault so that the caller can go on formatting; the fault itself stays in the
    // error string and is caught by Ok at the end.
    double Number(const engine::Value& o, const std::string& path, const char* key) {
        const engine::Value* v = Get(o, path, key, engine::Value::Kind::Float);
        return v ? v->AsDouble() : 0;
    }
    /// "12.5 s" for a moment, "-" for none.
    std::string When(const engine::Value& o, const std::string& path, const char* key) {
        // The kind check guarantees an object before "time" is looked up in it, and the key joins
        // the path, so a bad time is reported as, say, "/grids/0/built/time". The frame is not
        // read.
        const engine::Value* v = Get(o, path, key, engine::Value::Kind::Object, true);
        if (!v || v->IsNull()) return "-";
        return FormatDecimal(Number(*v, path + "/" + key, "time"), 2) + " s";
    }
    bool Ok() const { return m_error.empty(); }

private:
    std::string& m_error;
};

// Fills with spaces up to width, counted in bytes. Longer text is kept whole and pushes the rest
// of its row to the right.
std::string Pad(std::string s, size_t width) {
    if (s.size() < width) s.append(width - s.size(), ' ');
    return s;
}

// Counts arrive as doubles because Reader::Number returns every number that way; no decimals are
// printed.
std::string Count(double v) { return FormatDecimal(v, 0); }

}  // namespace

// The text is built in a local string and moved into table only on success, so table keeps its old
// content whenever false is returned. On success error is left empty.
bool FormatReportTable(const std::string& json, std::string& table, std::string& error) {
    engine::Value doc;
    error.clear();
    if (!engine::ParseJson(json, doc, error)) return false;
    if (!doc.IsObject()) {
        error = "expected an object";
        return false;
    }
    Reader r(error);
    const engine::Value* format = r.Get(doc, "", "format", engine::Value::Kind::String);
    // A different format ends the work at once, since its members may mean something else. A
    // missing one has already been recorded by Get, so reading continues and the last check
    // refuses the document.
    if (format && format->AsString() != kFormat) {
        error = "/format: expected \"" + std::string(kFormat) + "\", got \"" + format->AsString() + "\"";
        return false;
    }
    // Each value is read in its own statement: the first fault reported is the first in the file.
    std::string t;
    const double frames = r.Number(doc, "", "frames");
    const double simulated = r.Number(doc, "", "simulatedSeconds");
    const double wall = r.Number(doc, "", "wallSeconds");
    t += "run: " + Count(frames) + " frames, " + FormatDecimal(simulated, 2) + " s simulated, " +
         FormatDecimal(wall, 2) + " s wall\n";

    const engine::Value* grids = r.Get(doc, "", "grids", engine::Value::Kind::Array);
    if (grids) {
        t += "grids: " + std::to_string(grids->Size()) + "\n";
        if (grids->Size() > 0) {
            // Column widths include the gap to the next column. The widths, the heads and the
            // cells below are matched by index, so a new column needs an entry in all three and a
            // higher bound in both loops.
            const size_t widths[] = {4, 16, 8, 8, 10, 9, 8, 8, 8, 8, 10};
            const char* heads[] = {"#",       "name",   "size",   "built", "burnt out", "ended",
                                   "heated",  "alight", "out",    "area",  "peak"};
            std::string line;
            for (size_t i = 0; i < 11; ++i) line += Pad(heads[i], widths[i]);
            while (!line.empty() && line.back() == ' ') line.pop_back();
            t += "  " + line + "\n";
            for (size_t i = 0; i < grids->Size(); ++i) {
                const engine::Value& g = (*grids)[i];
                // Paths count from 0 as JSON arrays do, while the printed row number starts at 1:
                // the row shown as 1 is "/grids/0".
                const std::string path = "/grids/" + std::to_string(i);
                if (!g.IsObject()) {
                    error = path + ": expected an object";
                    return false;
                }
                const engine::Value* name = r.Get(g, path, "name", engine::Value::Kind::String);
                // Entries of a braced list are evaluated left to right, so faults are met column
                // by column, in the order FormatReport writes these members.
                const std::string cells[] = {
                    std::to_string(i + 1),
                    name ? name->AsString() : "",
                    Count(r.Number(g, path, "columns")) + "x" + Count(r.Number(g, path, "rows")),
                    r.When(g, path, "built"),
                    r.When(g, path, "burntOut"),
                    r.When(g, path, "ended"),
                    Count(r.Number(g, path, "cellsHeated")),
                    Count(r.Number(g, path, "cellsAlight")),
                    Count(r.Number(g, path, "cellsExtinguished")),
                    FormatDecimal(r.Number(g, path, "burntArea"), 1),
                    Count(r.Number(g, path, "peakAlight")) + " at " + r.When(g, path, "peakAt"),
                };
                line.clear();
                for (size_t k = 0; k < 11; ++k) line += Pad(cells[k], widths[k]);
                while (!line.empty() && line.back() == ' ') line.pop_back();
                t += "  " + line + "\n";
            }
        }
    }
    // With no write-backs both moments are null and the line ends in "(first -, last -)".
    if (const engine::Value* wb = r.Get(doc, "", "terrainWriteBacks", engine::Value::Kind::Object))
        t += "terrain write-backs: " + Count(r.Number(*wb, "/terrainWriteBacks", "count")) + " (first " +
             r.When(*wb, "/terrainWriteBacks", "first") + ", last " + r.When(*wb, "/terrainWriteBacks", "last") + ")\n";
    if (const engine::Value* nc = r.Get(doc, "", "nodeChains", engine::Value::Kind::Object)) {
        const std::string p = "/nodeChains";
        t += "node chains: " + Count(r.Number(*nc, p, "seen")) + " seen, " + Count(r.Number(*nc, p, "burnt")) +
             " burnt, " + Count(r.Number(*nc, p, "destroyed")) + " destroyed, " + Count(r.Number(*nc, p, "replaced")) +
             " replaced\n";
    }
    // Null is a valid value here and means that no arrival map was written; the line is then
    // omitted without a fault.
    if (const engine::Value* a = r.Get(doc, "", "arrival", engine::Value::Kind::Object, true); a && !a->IsNull())
        t += "arrival map: " + Count(r.Number(*a, "/arrival", "texels")) + " texels reached, the last at " +
             FormatDecimal(r.Number(*a, "/arrival", "latest"), 2) + " s\n";
    t += "log: " + Count(r.Number(doc, "", "warnings")) + " warnings, " + Count(r.Number(doc, "", "errors")) + " errors\n";
    if (const engine::Value* messages = r.Get(doc, "", "messages", engine::Value::Kind::Array)) {
        // Caps the listing: 13 messages print ten lines and "... and 3 more", exactly ten print no
        // tail. Messages past the cap are not checked either.
        constexpr size_t kShown = 10;
        for (size_t i = 0; i < messages->Size() && i < kShown; ++i) {
            const engine::Value& m = (*messages)[i];
            const std::string path = "/messages/" + std::to_string(i);
            if (!m.IsObject()) {
                error = path + ": expected an object";
                return false;
            }
            const engine::Value* level = r.Get(m, path, "level", engine::Value::Kind::String);
            const engine::Value* text = r.Get(m, path, "text", engine::Value::Kind::String);
            t += "  [frame " + Count(r.Number(m, path, "frame")) + "] " + (level ? level->AsString() : "") + ": " +
                 (text ? text->AsString() : "") + "\n";
        }
        if (messages->Size() > kShown) t += "  ... and " + std::to_string(messages->Size() - kShown) + " more\n";
    }
    // The one place where faults collected by the Reader take effect. Faulty members were
    // formatted as 0, "-" or empty text, so the table must not be handed out before this test.
    if (!r.Ok()) return false;
    table = std::move(t);
    return true;
}

}  // namespace analysis
