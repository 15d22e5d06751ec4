/*
 * Turns a fuel table in CSV and two rasters, elevation and fuel codes, into a burnable scene: grey
 * maps for the heights and for one layer per fuel, plus the scene's JSON text. ParseFuelTable
 * reads the table into rows that ImportLandscape looks up by code. The import checks the rasters
 * first, then numbers the layers, lays them and the heights out on a square terrain, and picks an
 * ignition texel with PassesLocationTest. The layer number ties everything together: the texel
 * grid, the map files, the legend and the fire's texture list all count layers in the same order.
 * Rasters run north to south while texels and samples run south to north, so rows are flipped on
 * the way in and again on the way out.
 */
#include "analysis/landscape_import.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <map>
#include <set>

#include "analysis/text_format.h"
#include "engine/core/json_writer.h"

namespace analysis {

// ---- the fuel table ----

namespace {

// The order matters: ParseFuelTable switches on the index into this list, with 4 to 9 being the
// float columns and 10 the colour. The file itself may hold the columns in another order.
const char* const kColumns[] = {"code",           "name",           "m_flammable",          "m_isGroundBurnTexture",
                                "m_fuelLowerValue", "m_fuelHigherValue", "m_HPLowerValue",     "m_HPHigherValue",
                                "m_moisture",     "m_firePropagationSpeed", "color"};
constexpr int kColumnCount = int(std::size(kColumns));

// Strips spaces and tabs at both ends. A blank string has no first character to keep and gives an
// empty one, before the length b - a + 1 is used.
std::string Trimmed(const std::string& s) {
    const size_t a = s.find_first_not_of(" \t"), b = s.find_last_not_of(" \t");
    return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

/// Splits one CSV line; fields may be quoted ("a, b", with "" for a quote). False on an
/// unclosed quote.
bool SplitCsv(const std::string& line, std::vector<std::string>& out) {
    out.clear();
    std::string field;
    bool quoted = false, wasQuoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        const char ch = line[i];
        if (quoted) {
            // A doubled quote inside quotes stands for one quote character, so it must be tested
            // before the closing quote. The extra ++i skips the second of the pair.
            if (ch == '"' && i + 1 < line.size() && line[i + 1] == '"') field += '"', ++i;
            else if (ch == '"') quoted = false;
            else field += ch;
        } else if (ch == '"' && field.empty() && !wasQuoted) {
            // A quote opens a quoted field only as the field's very first character. After a blank
            // or other text it is an ordinary character, and wasQuoted keeps a field from being
            // opened twice.
            quoted = wasQuoted = true;
        } else if (ch == ',') {
            // Quoted fields keep their outer blanks, unquoted ones lose them: the field " a " in
            // quotes stays three characters long.
            out.push_back(wasQuoted ? field : Trimmed(field));
            field.clear();
            wasQuoted = false;
        } else {
            field += ch;
        }
    }
    // The caller splits the text into lines first, so a quoted field cannot run over a line break;
    // it ends here as unclosed.
    if (quoted) return false;
    out.push_back(wasQuoted ? field : Trimmed(field));
    return true;
}

// Accepts a field only if the number uses it up entirely. from_chars also reads "inf" and "nan",
// hence the finite test, and the range test comes before the cast because a double such as 1e39
// has no float value.
bool ParseFloatField(const std::string& s, float& out) {
    double d = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), d);
    if (s.empty() || ec != std::errc() || end != s.data() + s.size() || !std::isfinite(d) ||
        std::fabs(d) > double(std::numeric_limits<float>::max()))
        return false;
    out = float(d);
    return true;
}

// Takes exactly # and six hex digits: #ff8000 parses to 0xff8000 and splits into 255, 128, 0.
// Shorter forms fail on the size, other characters on the end pointer.
bool ParseColor(const std::string& s, Rgb& out) {
    if (s.size() != 7 || s[0] != '#') return false;
    unsigned v = 0;
    auto [end, ec] = std::from_chars(s.data() + 1, s.data() + 7, v, 16);
    if (ec != std::errc() || end != s.data() + 7) return false;
    out = {uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
    return true;
}

}  // namespace

// Reads the header, then one row per non-blank line, and stops at the first fault with its file,
// line and column in error. On failure out may already hold the rows read before the fault, so use
// it only after true.
bool ParseFuelTable(const std::string& file, const std::string& text, std::vector<FuelRow>& out, std::string& error) {
    out.clear();
    // column[c] is the position in the file of kColumns[c], or -1 while the header has not named
    // it.
    int column[kColumnCount];
    std::fill(std::begin(column), std::end(column), -1);
    bool haveHeader = false;
    std::set<int> codes;
    std::vector<std::string> fields;
    size_t pos = 0;
    for (int lineNo = 1; pos < text.size(); ++lineNo) {
        size_t eol = text.find('\n', pos);
        if (eol == std::string::npos) eol = text.size();
        std::string line = text.substr(pos, eol - pos);
        pos = eol + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Blank lines are skipped but still counted, so the line numbers in messages match what an
        // editor shows.
        if (Trimmed(line).empty()) continue;
        const std::string where = file + ": line " + std::to_string(lineNo);
        if (!SplitCsv(line, fields)) {
            error = where + ": a quoted field is not closed";
            return false;
        }
        if (!haveHeader) {
            for (size_t i = 0; i < fields.size(); ++i) {
                int known = -1;
                for (int c = 0; c < kColumnCount; ++c)
                    if (fields[i] == kColumns[c]) known = c;
                if (known < 0) {
                    error = where + ", column " + std::to_string(i + 1) + ": unknown column \"" + fields[i] +
                            "\" (the columns are code,name,m_flammable,m_isGroundBurnTexture,m_fuelLowerValue,"
                            "m_fuelHigherValue,m_HPLowerValue,m_HPHigherValue,m_moisture,m_firePropagationSpeed,color)";
                    return false;
                }
                if (column[known] >= 0) {
                    error = where + ", column " + std::to_string(i + 1) + ": the column " + kColumns[known] +
                            " appears twice";
                    return false;
                }
                // Unknown and repeated names are refused above and absent ones below, so an
                // accepted header has each known column exactly once.
                column[known] = int(i);
            }
            for (int c = 0; c < kColumnCount; ++c)
                if (column[c] < 0) {
                    error = where + ": the header has no column " + kColumns[c];
                    return false;
                }
            haveHeader = true;
            continue;
        }
        // With the count equal to the header's, fields[column[c]] below is in range for every c.
        if (fields.size() != size_t(kColumnCount)) {
            error = where + ": expected " + std::to_string(kColumnCount) + " fields, got " +
                    std::to_string(fields.size());
            return false;
        }
        FuelRow row;
        row.line = lineNo;
        for (int c = 0; c < kColumnCount; ++c) {
            const std::string& v = fields[size_t(column[c])];
            // Returns false so that a case can report and leave the function in one statement.
            // Columns are counted from 1 in the message.
            auto bad = [&](const std::string& expected) {
                error = where + ", column " + std::to_string(column[c] + 1) + " (" + kColumns[c] + "): expected " +
                        expected + ", got \"" + v + "\"";
                return false;
            };
            bool ok = true;
            switch (c) {
                case 0: {
                    // A number too large for an int comes back with an error code and is refused,
                    // as is one with trailing characters such as "12.5". A minus sign is accepted.
                    auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), row.code);
                    ok = !v.empty() && ec == std::errc() && end == v.data() + v.size();
                    if (!ok) return bad("a whole number");
                    // Codes must be unique because the import looks rows up by code, and a second
                    // row would replace the first.
                    if (!codes.insert(row.code).second) return bad("a code not listed before");
                    break;
                }
                case 1:
                    if (v.empty()) return bad("a name");
                    row.name = v;
                    break;
                case 2:
                case 3: {
                    bool& flag = c == 2 ? row.flammable : row.groundBurn;
                    if (v == "true") flag = true;
                    else if (v == "false") flag = false;
                    else return bad("true or false");
                    break;
                }
                case 10:
                    if (!ParseColor(v, row.color)) return bad("a colour #rrggbb");
                    break;
                default: {
                    // Listed in the order of kColumns from index 4, so c = 8 picks targets[4], the
                    // moisture. Reordering either list alone would store values in the wrong
                    // fields.
                    float* const targets[] = {&row.fuelLower, &row.fuelHigher, &row.hpLower,
                                              &row.hpHigher,  &row.moisture,   &row.spreadSpeed};
                    if (!ParseFloatField(v, *targets[c - 4])) return bad("a number");
                }
            }
        }
        out.push_back(std::move(row));
    }
    // Reached without a header when the text is empty or blank. A header with no rows under it
    // passes and leaves out empty.
    if (!haveHeader) {
        error = file + ": the table is empty; it needs a header line and one line per fuel code";
        return false;
    }
    return true;
}

// ---- the location test ----

bool PassesLocationTest(const std::vector<int>& layerOf, int side, const std::vector<bool>& flammable, float x,
                        float z) {
    // The texel's neighbourhood, one unit each way, cut to the grid. With side 4, x = 0.5 gives
    // columns 0 to 1 and x = 3.5 gives 2 to 3.
    float b[4] = {z + 1, z - 1, x + 1, x - 1};
    for (float& bound : b) {
        if (bound < 0) bound = 0;
        if (bound >= float(side)) bound = float(side - 1);
    }
    auto weight = [&](int row, int column, int layer) -> float {
        if (row < 0 || column < 0 || row >= side || column >= side) return 0;
        return layerOf[size_t(row) * size_t(side) + size_t(column)] == layer ? 1.f : 0.f;
    };
    const int layers = int(flammable.size());
    bool result = false;
    // Each step overwrites result, so the loop order is part of the outcome. If a neighbour is of
    // non-flammable layer 0 and the tested texel is of layer 1, k = 0 sets false and k = 1 sets
    // true again.
    for (int i = int(b[3]); i <= int(b[2]); ++i)
        for (int j = int(b[1]); j <= int(b[0]); ++j)
            for (int k = 0; k < layers; ++k) {
                if (int(weight(j, i, k)) >= 1 && !flammable[size_t(k)]) result = false;
                else if (weight(int(x), int(z), k) > 0) result = true;  // x as the row, as the fire reads it
            }
    return result;
}

// ---- the import ----

namespace {

// row points into the table of the ImportInput, so a Layer must not outlive it. The flags and
// colour are held here as well because layers without a row need them too.
struct Layer {
    std::string name;
    const FuelRow* row = nullptr;  ///< null for the layers the importer adds
    bool flammable = false, groundBurn = false;
    Rgb color;
};

bool SameGrid(const Raster& a, const Raster& b) {
    if (a.width != b.width || a.height != b.height) return false;
    const double tolerance = 1e-6 * std::fabs(a.transform[1]);
    for (int i = 0; i < 6; ++i)
        if (std::fabs(a.transform[size_t(i)] - b.transform[size_t(i)]) > tolerance) return false;
    return true;
}

std::string GridText(const Raster& r) {
    return std::to_string(r.width) + " x " + std::to_string(r.height) + " cells from (" + FormatDecimal(r.West(), 6) +
           ", " + FormatDecimal(r.South(), 6) + "), cell size " + FormatDecimal(r.CellWidth(), 6);
}

// Channels become fractions rounded to three decimals, with an opacity of 1 after them: 40 is
// written as 0.157.
void WriteColor(engine::JsonWriter& w, Rgb c) {
    w.BeginArray();
    for (uint8_t v : {c.r, c.g, c.b}) w.Double(std::round(v / 255.0 * 1000) / 1000);
    w.Double(1);
    w.EndArray();
}

}  // namespace

// On failure returns false with error set and leaves out as it was; the result is built in a local
// and moved over at the end. Size limits are checked before the large grids are allocated.
bool ImportLandscape(const ImportInput& in, ImportedLandscape& out, std::string& error) {
    const Raster& dem = in.dem;
    const Raster& fuels = in.fuels;
    if (in.geographic) {
        error = in.demFile +
                ": the raster is in a geographic coordinate system (degrees); reproject it to a projected one in "
                "metres first, e.g. gdalwarp -t_srs EPSG:32633";
        return false;
    }
    for (const auto* r : {&dem, &fuels}) {
        const std::string& file = r == &dem ? in.demFile : in.fuelsFile;
        // The code below works with a corner and one cell size, which holds only without rotation
        // terms, with columns running east and rows running south. The negated comparisons refuse
        // NaN as well.
        if (r->transform[2] != 0 || r->transform[4] != 0 || !(r->transform[1] > 0) || !(r->transform[5] < 0)) {
            error = file + ": the raster is rotated or not north up; warp it to a north-up grid first (gdalwarp)";
            return false;
        }
        // The row step is negative, so the sum of the two steps is the difference between cell
        // width and height.
        if (std::fabs(r->transform[1] + r->transform[5]) > 1e-9 * r->transform[1]) {
            error = file + ": the cells are not square (" + FormatDecimal(r->transform[1], 6) + " by " +
                    FormatDecimal(-r->transform[5], 6) + "); resample it to square cells first (gdalwarp -tr)";
            return false;
        }
    }
    if (!SameGrid(dem, fuels)) {
        error = in.fuelsFile + ": the fuel raster (" + GridText(fuels) + ") does not lie on the elevation raster's grid (" +
                GridText(dem) + "); resample one onto the other (gdalwarp -te ... -tr ...)";
        return false;
    }
    const int units = in.cellUnits;
    // The terrain is square, with the longer side of the data deciding: 300 x 200 cells at 2 units
    // make a side of 600. The product is taken in long long so that it cannot overflow before the
    // limit is tested.
    const long long sideLong = (long long)std::max(dem.width, dem.height) * units;
    if (units < 1 || units > kMaxCellUnits || sideLong > kMaxImportSide) {
        error = in.demFile + ": " + std::to_string(dem.width) + " x " + std::to_string(dem.height) + " cells of " +
                std::to_string(units) + " world units make a terrain " + std::to_string(sideLong) +
                " units across; at most " + std::to_string(kMaxImportSide) + " are supported";
        return false;
    }
    const int side = int(sideLong);

    // Fuel codes of the raster, and the layers they become.
    std::map<int, const FuelRow*> rowOf;
    for (const FuelRow& r : in.table) rowOf[r.code] = &r;
    std::set<int> present, missing;
    for (int row = 0; row < fuels.height; ++row)
        for (int column = 0; column < fuels.width; ++column) {
            if (!fuels.HasData(row, column)) continue;
            const double v = fuels.At(row, column);
            // Tested before the cast to int, which is undefined for a value outside its range. NaN
            // fails the comparison with its own floor, infinity the range test.
            if (v != std::floor(v) || std::fabs(v) > 2147483647.0) {
                error = in.fuelsFile + ": row " + std::to_string(row + 1) + ", column " + std::to_string(column + 1) +
                        ": the fuel code " + FormatDecimal(v, 6) + " is not a whole number";
                return false;
            }
            const int code = int(v);
            (rowOf.count(code) ? present : missing).insert(code);
        }
    // Missing codes are gathered over the whole raster so that a single message names them all.
    if (!missing.empty()) {
        std::string list;
        for (int code : missing) list += (list.empty() ? "" : ", ") + std::to_string(code);
        error = in.tableFile + ": the fuel raster " + in.fuelsFile + " uses codes the table does not list: " + list;
        return false;
    }
    std::vector<Layer> layers;
    std::map<int, int> layerOfCode;
    // The set is sorted, so layers are numbered by ascending code whatever the table's order:
    // codes 1, 5 and 9 become layers 0, 1 and 2.
    for (int code : present) {
        const FuelRow& r = *rowOf[code];
        layerOfCode[code] = int(layers.size());
        layers.push_back({r.name, &r, r.flammable, r.groundBurn, r.color});
    }
    bool haveBurnt = false;
    for (const Layer& l : layers) haveBurnt = haveBurnt || l.groundBurn;
    // The scene gets at least one ground burn layer. If no fuel present is one, the first such row
    // of the table is added, or else a plain one without a row. Its map stays blank, as no texel
    // refers to it.
    if (!haveBurnt) {
        const FuelRow* burnt = nullptr;
        for (const FuelRow& r : in.table)
            if (r.groundBurn && !burnt) burnt = &r;
        if (burnt) layers.push_back({burnt->name, burnt, burnt->flammable, true, burnt->color});
        else layers.push_back({"burnt", nullptr, false, true, {40, 36, 34}});
    }
    // Last in the list, this layer takes the texels without a fuel code and those that pad the
    // data out to a square. It cannot burn, so neither can be chosen for ignition.
    const int noDataLayer = int(layers.size());
    layers.push_back({"no data", nullptr, false, false, {96, 96, 96}});
    if (int(layers.size()) > kMaxImportLayers || (long long)side * side * (long long)layers.size() > kMaxImportTexelLayers) {
        error = in.fuelsFile + ": " + std::to_string(present.size()) + " fuel codes make " + std::to_string(layers.size()) +
                " layers of " + std::to_string(side) + " x " + std::to_string(side) + " texels; at most " +
                std::to_string(kMaxImportLayers) + " layers and " + std::to_string(kMaxImportTexelLayers) +
                " texels over all layers are supported (merge fuel codes, or a smaller --cell-units)";
        return false;
    }

    // Texels: [row][column], row 0 southmost, one world unit each.
    const int dataColumns = fuels.width * units, dataRows = fuels.height * units;
    // The data fills the south-west corner. Texels north or east of it keep the no data layer.
    std::vector<int> layerOf(size_t(side) * size_t(side), noDataLayer);
    for (int row = 0; row < dataRows; ++row)
        for (int column = 0; column < dataColumns; ++column) {
            // Flips the rows and repeats each cell over units x units texels. With 3 raster rows
            // and 2 units, texel rows 0 and 1 read raster row 2, and row 5 reads row 0.
            const int rr = fuels.height - 1 - row / units, rc = column / units;
            if (fuels.HasData(rr, rc)) layerOf[size_t(row) * size_t(side) + size_t(column)] = layerOfCode[int(fuels.At(rr, rc))];
        }

    // Heights at the terrain's samples, one per world unit from the corner: bilinear between the
    // elevation cells' centres, over the cells that hold data; the edge cells carry on outwards.
    double lowest = std::numeric_limits<double>::infinity(), highest = -lowest;
    for (int row = 0; row < dem.height; ++row)
        for (int column = 0; column < dem.width; ++column)
            if (dem.HasData(row, column)) {
                lowest = std::min(lowest, dem.At(row, column));
                highest = std::max(highest, dem.At(row, column));
            }
    // Without a single valid cell the bounds are still plus and minus infinity, and this
    // comparison fails.
    if (!(lowest <= highest)) {
        error = in.demFile + ": the elevation raster holds no data";
        return false;
    }
    // One more sample than texels per side, because samples sit on the texels' corners. Those with
    // no valid cell around them keep the lowest elevation, which is height 0.
    const int samples = side + 1;
    std::vector<double> elevation(size_t(samples) * size_t(samples), lowest);
    for (int i = 0; i < samples; ++i)
        for (int j = 0; j < samples; ++j) {
            // Cell centres lie half a cell in, hence the 0.5. With 2 units, sample 1 falls on the
            // centre of cell 0 and sample 2 halfway to cell 1. The clamp holds the edge cell's
            // height over the border and the padding.
            const double fc = std::clamp(double(j) / units - 0.5, 0.0, double(dem.width - 1));
            const double fs = std::clamp(double(i) / units - 0.5, 0.0, double(dem.height - 1));
            const int c0 = int(fc), s0 = int(fs);
            const double tc = fc - c0, ts = fs - s0;
            double sum = 0, weights = 0;
            for (int dc = 0; dc < 2; ++dc)
                for (int ds = 0; ds < 2; ++ds) {
                    const int c = std::min(c0 + dc, dem.width - 1), s = std::min(s0 + ds, dem.height - 1);
                    const double wgt = (dc ? tc : 1 - tc) * (ds ? ts : 1 - ts);
                    const int rr = dem.height - 1 - s;
                    // Cells without data are left out, and dividing by the weights actually used
                    // keeps their gap from pulling the height down: one valid cell of weight 0.5
                    // still gives its full elevation.
                    if (wgt > 0 && dem.HasData(rr, c)) {
                        sum += wgt * dem.At(rr, c);
                        weights += wgt;
                    }
                }
            if (weights > 0) elevation[size_t(i) * size_t(samples) + size_t(j)] = sum / weights;
        }
    // Cells of 30 m split into 2 units make 15 m per unit, so a relief of 450 m becomes 30 units.
    // Flat ground gets a height of 1, so that the terrain's size is not zero.
    const double metresPerUnit = dem.CellWidth() * in.metresPerMapUnit / units;
    const double relief = highest - lowest;
    const double heightSize = relief > 0 ? relief / metresPerUnit : 1;

    // The fire starts at the texel nearest the data's centre that passes the fire's location
    // test; ties go to the southern, then the western texel.
    std::vector<bool> flammable;
    // Indexed by layer number, as the values in layerOf are.
    for (const Layer& l : layers) flammable.push_back(l.flammable);
    const double cx = dataColumns / 2.0, cz = dataRows / 2.0;
    double best = std::numeric_limits<double>::infinity();
    int bestRow = -1, bestColumn = -1;
    for (int row = 0; row < dataRows; ++row)
        for (int column = 0; column < dataColumns; ++column) {
            const int layer = layerOf[size_t(row) * size_t(side) + size_t(column)];
            if (!layers[size_t(layer)].flammable) continue;
            const double d = (column + 0.5 - cx) * (column + 0.5 - cx) + (row + 0.5 - cz) * (row + 0.5 - cz);
            // The scan runs from the south-west, so refusing an equal distance keeps the earlier
            // texel. It also spares the location test for texels that cannot win.
            if (d >= best) continue;
            if (!PassesLocationTest(layerOf, side, flammable, float(column) + 0.5f, float(row) + 0.5f)) continue;
            best = d;
            bestRow = row;
            bestColumn = column;
        }
    if (bestRow < 0) {
        error = in.fuelsFile + ": no cell of the landscape can burn: every fuel code present is non-flammable in " +
                in.tableFile + " (m_flammable)";
        return false;
    }

    // The maps.
    ImportedLandscape result;
    result.side = side;
    const std::string prefix = in.mapFolder.empty() ? "" : in.mapFolder + "/";
    // This map must come first: the scene below takes maps[0] as the heights and the rest as
    // layers.
    GreyMap heights{prefix + "heights.png", samples, samples, 65535, {}};
    heights.pixels.resize(size_t(samples) * size_t(samples));
    for (int i = 0; i < samples; ++i)
        for (int j = 0; j < samples; ++j) {
            // Heights are stored as a share of the relief over the full 16-bit range: 150 on
            // ground from 100 to 300 is 0.25 and is written as 16384. Flat ground would divide by
            // zero and is written as 0.
            const double v = relief > 0 ? (elevation[size_t(i) * size_t(samples) + size_t(j)] - lowest) / relief : 0;
            heights.pixels[size_t(samples - 1 - i) * size_t(samples) + size_t(j)] = uint16_t(std::lround(v * 65535));
        }
    result.maps.push_back(std::move(heights));
    // Each texel is 255 in the map of its own layer and 0 in the others, so the layer weights at a
    // texel add up to one full layer.
    for (size_t k = 0; k < layers.size(); ++k) {
        GreyMap layer{prefix + "layer-" + std::to_string(k) + ".png", side, side, 255, {}};
        layer.pixels.resize(size_t(side) * size_t(side));
        for (int row = 0; row < side; ++row)
            for (int column = 0; column < side; ++column)
                if (layerOf[size_t(row) * size_t(side) + size_t(column)] == int(k))
                    layer.pixels[size_t(side - 1 - row) * size_t(side) + size_t(column)] = 255;
        result.maps.push_back(std::move(layer));
        result.layerNames.push_back(layers[k].name);
    }
    // Compares each texel above the diagonal with its mirror image. On a symmetric grid it makes
    // no difference that the location test swaps row and column. The flag also ends the outer loop
    // once a pair differs.
    for (int row = 0; row < side && result.symmetric; ++row)
        for (int column = row + 1; column < side; ++column)
            if (layerOf[size_t(row) * size_t(side) + size_t(column)] != layerOf[size_t(column) * size_t(side) + size_t(row)]) {
                result.symmetric = false;
                break;
            }
    result.ignitionX = float(bestColumn) + 0.5f;
    result.ignitionZ = float(bestRow) + 0.5f;

    // The scene.
    std::string& s = result.scene;
    // The writer fills result.scene in place, so result must not be moved before the text is
    // complete.
    engine::JsonWriter w(s);
    auto asset = [&](const std::string& file) {
        w.BeginObject();
        w.Key("asset");
        w.String(file);
        w.EndObject();
    };
    auto reference = [&](const char* object, const char* component) {
        w.BeginObject();
        w.Key("object");
        w.String(object);
        if (component) {
            w.Key("component");
            w.String(component);
        }
        w.EndObject();
    };
    w.BeginObject();
    w.Key("format");
    w.String("ember-scene/1");
    w.Key("name");
    w.String(in.sceneName);
    w.Key("tags");
    w.BeginArray();
    w.String("Fire");
    w.EndArray();
    w.Key("objects");
    w.BeginArray();
    w.BeginObject();  // Terrain
    w.Key("name");
    w.String("Terrain");
    w.Key("components");
    w.BeginArray();
    w.BeginObject();
    w.Key("type");
    w.String("Terrain");
    w.Key("size");
    w.BeginArray();
    w.Int(side);
    w.Float(float(heightSize));
    w.Int(side);
    w.EndArray();
    w.Key("heights");
    w.BeginObject();
    w.Key("file");
    asset(result.maps[0].file);
    w.EndObject();
    w.Key("alphamap");
    w.BeginObject();
    w.Key("files");
    w.BeginArray();
    // Written in layer order, so a file's place in this list is the m_textureID used further down
    // and the index into the legend.
    for (size_t k = 1; k < result.maps.size(); ++k) asset(result.maps[k].file);
    w.EndArray();
    w.EndObject();
    w.Key("detail");
    w.BeginObject();
    w.Key("width");
    w.Int(side);
    w.Key("height");
    w.Int(side);
    w.Key("fill");
    w.BeginArray();
    w.Int(0);
    w.Int(0);
    w.EndArray();
    w.EndObject();
    w.Key("detailResolution");
    w.Int(side);
    w.EndObject();
    w.BeginObject();
    w.Key("type");
    w.String("Georeference");
    w.Key("crs");
    w.String(dem.crs);
    w.Key("originX");
    w.Double(dem.West());
    w.Key("originY");
    w.Double(dem.South());
    w.Key("unitSize");
    // In map units per world unit, unlike metresPerUnit, which also converts map units to metres.
    w.Double(dem.CellWidth() / units);
    w.Key("columns");
    // The extent of the data and not of the square terrain, which lets a reader cut the padding
    // off.
    w.Int(dataColumns);
    w.Key("rows");
    w.Int(dataRows);
    w.Key("elevationBase");
    // The elevation that height 0 stands for; adding it to a terrain height in metres gives back
    // the map's elevation.
    w.Double(lowest);
    w.EndObject();
    w.BeginObject();
    w.Key("type");
    w.String("TerrainLegend");
    w.Key("names");
    w.BeginArray();
    for (const Layer& l : layers) w.String(l.name);
    w.EndArray();
    w.Key("colors");
    w.BeginArray();
    for (const Layer& l : layers) WriteColor(w, l.color);
    w.EndArray();
    w.EndObject();
    w.EndArray();  // Terrain's components
    w.Key("children");
    w.BeginArray();
    w.BeginObject();  // FireManager
    w.Key("name");
    w.String("FireManager");
    w.Key("tag");
    w.String("Fire");
    w.Key("components");
    w.BeginArray();
    w.BeginObject();
    w.Key("type");
    w.String("FireManager");
    w.Key("m_windZone");
    // Must match the name and component of the root object written at the end of the scene.
    reference("/Wind", "WindSource");
    const std::pair<const char*, double> settings[] = {
        {"m_preAllocatedFireIndexSize", 4096}, {"m_groundMoisture", 0.1},     {"m_cellSize", 1},
        {"m_combustionRate", 1},              {"m_propagationBias", 0.8},    {"m_propagationHillBias", 1.5},
        {"m_propagationWindBias", 0.99},      {"m_maxHillPropagationDistance", 1.5}};
    for (const auto& [key, value] : settings) {
        w.Key(key);
        // Whole values are written as integers, so 4096 and 1 get no fraction while 0.1 goes out
        // as a decimal.
        if (value == std::floor(value)) w.Int(int64_t(value));
        else w.Double(value);
    }
    w.Key("m_cellFireSpawnPositions");
    w.BeginArray();
    w.BeginArray();
    w.Double(0.5);
    w.Double(0.5);
    w.EndArray();
    w.EndArray();
    w.Key("m_detailedSimulation");
    w.Bool(true);
    w.Key("m_staggeredGridConstruction");
    w.Bool(false);
    w.Key("m_terrainTextures");
    w.BeginArray();
    for (size_t k = 0; k < layers.size(); ++k) {
        const Layer& l = layers[k];
        // Gives r something to refer to when a layer has no table row. The values of such a layer
        // are written as 0 below, whatever FuelRow's defaults are.
        const FuelRow none;
        const FuelRow& r = l.row ? *l.row : none;
        w.BeginObject();
        w.Key("m_textureID");
        w.Int(int64_t(k));
        w.Key("m_flammable");
        w.Bool(l.flammable);
        w.Key("m_isGroundBurnTexture");
        w.Bool(l.groundBurn);
        const std::pair<const char*, float> values[] = {
            {"m_fuelLowerValue", r.fuelLower}, {"m_fuelHigherValue", r.fuelHigher}, {"m_HPLowerValue", r.hpLower},
            {"m_HPHigherValue", r.hpHigher},   {"m_moisture", r.moisture},         {"m_firePropagationSpeed", r.spreadSpeed}};
        for (const auto& [key, value] : values) {
            w.Key(key);
            w.Float(l.row ? value : 0.f);
        }
        w.EndObject();
    }
    w.EndArray();
    w.EndObject();
    w.EndArray();
    w.EndObject();  // FireManager
    w.BeginObject();  // FireGrid
    w.Key("name");
    w.String("FireGrid");
    w.Key("position");
    w.BeginArray();
    // The centre of the chosen texel in world units: column along x, row along z.
    w.Float(result.ignitionX);
    w.Int(0);
    w.Float(result.ignitionZ);
    w.EndArray();
    w.Key("components");
    w.BeginArray();
    w.BeginObject();
    w.Key("type");
    w.String("FireGrid");
    // One fire cell per texel across the whole square, as m_cellSize is 1 and a texel is one world
    // unit.
    w.Key("m_widthCells");
    w.Int(side);
    w.Key("m_heightCells");
    w.Int(side);
    w.Key("m_useIgniter");
    w.Bool(false);
    w.EndObject();
    w.BeginObject();
    w.Key("type");
    w.String("FireGrassRemover");
    w.EndObject();
    w.EndArray();
    w.EndObject();  // FireGrid
    w.EndArray();   // Terrain's children
    w.EndObject();  // Terrain
    w.BeginObject();
    w.Key("name");
    w.String("Wind");
    w.Key("components");
    w.BeginArray();
    w.BeginObject();
    w.Key("type");
    w.String("WindSource");
    w.Key("windMain");
    w.Int(1);
    w.EndObject();
    w.EndArray();
    w.EndObject();
    w.EndArray();  // objects
    w.EndObject();
    s += '\n';
    out = std::move(result);
    return true;
}

}  // namespace analysis
