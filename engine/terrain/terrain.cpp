/*
 * Loads, dumps, samples and edits a landscape's height, texture-weight and grass-detail maps. The
 * three FieldCodec specializations accept a map as image files, as a constant fill or as explicit
 * values, check its size against the limits and the file's budget, and take decoded maps from a
 * shared cache where there is one. A Terrain component then holds the maps: SampleHeight
 * interpolates the heights, while the Get and Set methods copy rectangular regions out and back,
 * clipped to the map. Successful writes end in Changed, which gives the terrain a fresh revision
 * number.
 */
#include "engine/terrain/terrain.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/core/fields.h"
#include "engine/scene/world.h"
#include "engine/image/image.h"

namespace engine {

namespace {

// The loop goes on after the first unknown key, so Fail is called for each of them under that
// key's own path. Since Fail returns false, a later known key can't turn the result back to true.
bool CheckOnlyKeys(const Value& v, std::initializer_list<const char*> keys, LoadContext& ctx) {
    bool ok = true;
    for (const auto& m : v.Members()) {
        bool known = false;
        for (const char* k : keys) known = known || m.key == k;
        if (!known) {
            PathScope s(ctx, m.key);
            ok = ctx.Fail("unknown key in this map form");
        }
    }
    return ok;
}

// A missing key is reported at the enclosing object's path, a bad value at the key's own path. out
// is written only on success, so a caller's default survives a failure.
bool LoadSize(const Value& v, const char* key, int lo, int hi, int& out, LoadContext& ctx) {
    const Value* x = v.Find(key);
    if (!x) return ctx.Fail(std::string("missing required key \"") + key + "\"");
    PathScope s(ctx, key);
    int64_t i;
    if (!LoadInteger(*x, lo, hi, i, ctx)) return false;
    out = int(i);
    return true;
}

/// Resolves the asset of one image file of a map.
bool ResolveImage(const Value& v, Asset& a, LoadContext& ctx) {
    if (!FieldCodec<Asset>::Load(v, a, ctx)) return false;
    if (!a.IsSet()) return ctx.Fail("expected {\"asset\": PATH}");
    return true;
}

/// Resolves the image file of every layer of a map; `key` names them all (the kind of map and
/// each resolved path), so worlds loading the same files share one decoded map.
bool ResolveLayerImages(const Value& files, const char* kind, std::vector<Asset>& assets, std::string& key,
                        LoadContext& ctx) {
    // The key is the kind followed by one resolved path per line, in layer order. The kind keeps a
    // weight map and a detail map made from the same pictures apart, and the order matters because
    // swapped files make a different map.
    assets.assign(files.Size(), Asset{});
    key = kind;
    for (size_t l = 0; l < files.Size(); ++l) {
        PathScope sl(ctx, l);
        if (!ResolveImage(files[l], assets[l], ctx)) return false;
        key += '\n';
        key += assets[l].resolved;
    }
    return true;
}

/// Reads one image file of a map; its bottom row is row 0 (z = 0), so the picture shows the
/// terrain with north up.
bool ReadImage(const Asset& a, GrayImage& img, LoadContext& ctx) {
    std::string error;
    // The cast gives null both when the load has no asset cache and when the cache is of another
    // type; the file is then read directly.
    auto* images = dynamic_cast<ImageCache*>(ctx.Assets());
    const bool read = images ? images->Read(a.resolved, img, error) : ReadGrayImage(a.resolved, img, error);
    if (!read) return ctx.Fail(a.path + ": " + error);
    if (img.width < 1 || img.height < 1 || img.width > kMaxMapSide || img.height > kMaxMapSide)
        return ctx.Fail(a.path + ": image size out of range");
    return true;
}

/// A decoded map shared by every load that gives the cache (an ensemble's worlds), made by
/// make() on the first; without a cache make() runs every time. key says what the map is made
/// from; an empty key (values written in the scene itself) is never shared.
template <class T, class Make>
std::shared_ptr<const T> SharedMap(LoadContext& ctx, const std::string& key, Make&& make) {
    // Heights, weights and details decode to different types, so their keys must begin with
    // different words; the callers see to that with prefixes such as "heights fill" and "alphamap
    // fill".
    if (AssetCache* cache = ctx.Assets(); cache && !key.empty()) return cache->Shared<T>(key, make);
    return make();
}

/// Appends the bits of each value to a key: fills that differ only in the last digit differ.
template <class T>
void AppendValues(std::string& key, const std::vector<T>& values) {
    // The bit pattern is written as an unsigned integer, so no decimal rounding can merge two
    // keys: 0.5f has the bits 0x3F000000 and appends " 1056964608". The leading space keeps
    // neighbouring values from running together. Only types of 4 or 8 bytes compile here.
    for (const T& x : values) {
        key += ' ';
        key += std::to_string(std::bit_cast<std::conditional_t<sizeof(T) == 4, uint32_t, uint64_t>>(x));
    }
}

/// Fails unless a map of rows x columns x layers values lies within kMaxMapValues and the
/// file's budget (every value takes 4 bytes).
bool CheckMapValues(int64_t rows, int64_t columns, int64_t layers, LoadContext& ctx) {
    // The product is taken in 64 bits because the sides come in as int. A map of 512 x 512 with 4
    // layers has 1048576 values and charges 4194304 bytes to the budget.
    if (rows * columns * layers <= kMaxMapValues) return ctx.Charge(uint64_t(rows * columns * layers) * 4);
    return ctx.Fail("a map of " + std::to_string(rows) + " x " + std::to_string(columns) + " x " + std::to_string(layers) +
                    " values is beyond the limit of " + std::to_string(kMaxMapValues) + " values");
}

/// Reads the layer images of a map in turn. The first fixes the size, which is checked against
/// the map's limits and charged before sized(width, height) makes anything; every later one
/// must have the same size. Each image goes to layer(l, image). False when a read or a check
/// failed (ctx says why).
template <class Sized, class Layer>
bool ReadLayerImages(const std::vector<Asset>& assets, LoadContext& ctx, Sized&& sized, Layer&& layer) {
    // Only one decoded picture is held at a time, as img lives for a single pass. With an empty
    // list neither callback runs and the result is true, which is how a detail map without layers
    // loads.
    int w = 0, h = 0;
    for (size_t l = 0; l < assets.size(); ++l) {
        PathScope sl(ctx, l);
        GrayImage img;
        if (!ReadImage(assets[l], img, ctx)) return false;
        if (l == 0) {
            w = img.width;
            h = img.height;
            if (!CheckMapValues(h, w, int64_t(assets.size()), ctx)) return false;
            sized(w, h);
        } else if (img.width != w || img.height != h) {
            return ctx.Fail("every layer image must have the size of the first");
        }
        layer(l, img);
    }
    return true;
}

/// Fails unless a list of layers is not longer than kMaxMapLayers.
bool CheckLayerCount(size_t layers, LoadContext& ctx) {
    if (layers <= size_t(kMaxMapLayers)) return true;
    return ctx.Fail(std::to_string(layers) + " layers are beyond the limit of " + std::to_string(kMaxMapLayers));
}

// Picture rows run from the top down and map rows from the south up, so the row is mirrored: in an
// image 4 pixels high, row 0 reads picture row 3 and row 3 reads picture row 0. Row and column
// must lie inside the image; nothing is checked here.
uint16_t ImagePixel(const GrayImage& img, int row, int column) {
    return img.pixels[size_t(img.height - 1 - row) * size_t(img.width) + size_t(column)];
}

}  // namespace

// Heights are a square grid of resolution x resolution samples in 0..1, which SampleHeight scales
// by the terrain's size along y. The key that is present picks the form, "file" before "fill"
// before "values", and CheckOnlyKeys then rejects a mixture of forms.
template <>
struct FieldCodec<TerrainHeights> {
    using Samples = std::vector<float>;
    static bool Load(const Value& v, TerrainHeights& out, LoadContext& ctx) {
        if (!ExpectKind(v, Value::Kind::Object, ctx)) return false;
        // Everything is built in this local value and moved to out at the end, so a failed load
        // leaves the caller's heights as they were.
        TerrainHeights h;
        if (v.Find("file")) {
            if (!CheckOnlyKeys(v, {"file"}, ctx)) return false;
            PathScope s(ctx, "file");
            Asset a;
            if (!ResolveImage(*v.Find("file"), a, ctx)) return false;
            int side = 0;
            auto samples = SharedMap<Samples>(ctx, "heights file\n" + a.resolved, [&]() -> std::shared_ptr<const Samples> {
                GrayImage img;
                if (!ReadImage(a, img, ctx)) return nullptr;
                // SampleHeight interpolates between neighbouring samples, so it needs at least two
                // along each side.
                if (img.width != img.height || img.width < 2) {
                    ctx.Fail("a height image must be square, at least 2 x 2");
                    return nullptr;
                }
                // Dividing by the image's own maximum brings any bit depth to 0..1: a pixel of 51
                // with a maximum of 255 becomes 0.2.
                auto values = std::make_shared<Samples>(size_t(img.width) * size_t(img.width));
                for (int r = 0; r < img.width; ++r)
                    for (int c = 0; c < img.width; ++c)
                        (*values)[size_t(r) * size_t(img.width) + size_t(c)] = float(ImagePixel(img, r, c)) / float(img.maxValue);
                return values;
            });
            // A null map means the decoding above has already reported its error. Otherwise the
            // side is recovered by counting up to the root of the sample count (9 samples give 3),
            // because a map that came from the cache never ran the lambda and the image's width
            // isn't known here.
            if (!samples) return false;
            while (size_t(side) * size_t(side) < samples->size()) ++side;
            if (!CheckMapValues(side, side, 1, ctx)) return false;
            h.resolution = side;
            h.ShareValues(std::move(samples));
        } else if (v.Find("fill")) {
            if (!CheckOnlyKeys(v, {"fill", "resolution"}, ctx)) return false;
            // The samples of a fill are all equal, so the smallest grid that can be interpolated
            // is enough when no resolution is given.
            h.resolution = 2;
            if (v.Find("resolution")) {
                if (!LoadSize(v, "resolution", 2, kMaxMapSide, h.resolution, ctx)) return false;
                PathScope sr(ctx, "resolution");
                if (!CheckMapValues(h.resolution, h.resolution, 1, ctx)) return false;
            }
            float f;
            PathScope s(ctx, "fill");
            if (!LoadFloat(*v.Find("fill"), f, ctx)) return false;
            if (f < 0 || f > 1) return ctx.Fail("height values lie in 0..1");
            // The resolution belongs in the key because the same fill at another resolution is a
            // vector of another length. A fill of 0.5 at the default resolution has the key
            // "heights fill 2 1056964608".
            std::string key = "heights fill " + std::to_string(h.resolution);
            AppendValues(key, std::vector<float>{f});
            const size_t n = size_t(h.resolution) * size_t(h.resolution);
            h.ShareValues(SharedMap<Samples>(ctx, key, [&] { return std::make_shared<const Samples>(n, f); }));
        } else {
            if (!CheckOnlyKeys(v, {"resolution", "values"}, ctx)) return false;
            if (!LoadSize(v, "resolution", 2, kMaxMapSide, h.resolution, ctx)) return false;
            {
                // The size is checked and charged before the values are read, so an oversized map
                // is refused without building its vector. The scope ends here so that later errors
                // aren't reported under "resolution".
                PathScope sr(ctx, "resolution");
                if (!CheckMapValues(h.resolution, h.resolution, 1, ctx)) return false;
            }
            const Value* vals = v.Find("values");
            if (!vals) return ctx.Fail("missing required key \"values\" (or use \"fill\" or \"file\")");
            PathScope s(ctx, "values");
            Samples values;
            if (!FieldCodec<Samples>::Load(*vals, values, ctx)) return false;
            if (values.size() != size_t(h.resolution) * size_t(h.resolution))
                return ctx.Fail("expected " + std::to_string(h.resolution * h.resolution) + " values, got " +
                                std::to_string(values.size()));
            for (size_t i = 0; i < values.size(); ++i)
                if (values[i] < 0 || values[i] > 1) {
                    // The index joins the path, so the message points at the offending value and
                    // not just at the list.
                    PathScope si(ctx, i);
                    return ctx.Fail("height values lie in 0..1");
                }
            h.SetValues(std::move(values));
        }
        out = std::move(h);
        return true;
    }
    // Writes the explicit form whatever form was loaded, with exactly the keys Load accepts for
    // it, so the dump stands without the image file.
    static void Dump(const TerrainHeights& h, JsonWriter& w) {
        w.BeginObject();
        w.Key("resolution");
        w.Int(h.resolution);
        w.Key("values");
        FieldCodec<Samples>::Dump(h.Values(), w);
        w.EndObject();
    }
    static void Remap(TerrainHeights&, const RemapTable&) {}
};

// Weights lie in a grid indexed by row (z), column (x) and layer, so Size0 is the height and Size1
// the width. Unlike heights, the map may be oblong, and its weights aren't checked to lie in 0..1.
template <>
struct FieldCodec<TerrainAlphamap> {
    using Weights = Grid3<float>;
    static bool Load(const Value& v, TerrainAlphamap& out, LoadContext& ctx) {
        if (!ExpectKind(v, Value::Kind::Object, ctx)) return false;
        int w = 0, h = 0, layers = 0;
        std::shared_ptr<const Weights> g;
        if (v.Find("files")) {
            if (!CheckOnlyKeys(v, {"files"}, ctx)) return false;
            PathScope s(ctx, "files");
            const Value& files = *v.Find("files");
            if (!ExpectKind(files, Value::Kind::Array, ctx)) return false;
            if (files.Size() < 1) return ctx.Fail("expected at least one layer image");
            if (!CheckLayerCount(files.Size(), ctx)) return false;
            std::vector<Asset> assets;
            std::string key;
            if (!ResolveLayerImages(files, "alphamap files", assets, key, ctx)) return false;
            // Tells whether this load has paid for the map. ReadLayerImages charges while
            // decoding, but a map taken from the cache skips that code and is charged after the
            // call instead; the flag keeps a load from paying twice or not at all.
            bool charged = false;
            g = SharedMap<Weights>(ctx, key, [&]() -> std::shared_ptr<const Weights> {
                auto made = std::make_shared<Weights>();
                const bool read = ReadLayerImages(
                    assets, ctx,
                    [&](int width, int height) {
                        w = width;
                        h = height;
                        charged = true;
                        made->Resize(h, w, int(assets.size()));
                    },
                    [&](size_t l, const GrayImage& img) {
                        // Each picture fills one layer, and a row stores all the layers of a cell
                        // side by side. With 3 layers, column 2 of layer 1 is at index 2 * 3 + 1 =
                        // 7.
                        for (int r = 0; r < h; ++r) {
                            float* row = made->MutableRow(r);
                            for (int c = 0; c < w; ++c)
                                row[size_t(c) * assets.size() + l] = float(ImagePixel(img, r, c)) / float(img.maxValue);
                        }
                    });
                // When a later picture fails, some layers are already filled; returning null drops
                // that partial map.
                return read ? made : nullptr;
            });
            if (!g) return false;
            if (!charged && !CheckMapValues(g->Size0(), g->Size1(), g->Size2(), ctx)) return false;
        } else {
            // The fill and the explicit form both need a width and a height, so these are read
            // before the form is chosen; the file form takes them from the first picture.
            if (!LoadSize(v, "width", 1, kMaxMapSide, w, ctx) || !LoadSize(v, "height", 1, kMaxMapSide, h, ctx)) return false;
            if (const Value* fill = v.Find("fill")) {
                if (!CheckOnlyKeys(v, {"width", "height", "fill"}, ctx)) return false;
                PathScope s(ctx, "fill");
                std::vector<float> f;
                if (!FieldCodec<std::vector<float>>::Load(*fill, f, ctx)) return false;
                if (f.empty()) return ctx.Fail("expected one weight per layer");
                // The layer count is tested first and the total second, both before the grid is
                // allocated.
                if (!CheckLayerCount(f.size(), ctx) || !CheckMapValues(h, w, int64_t(f.size()), ctx)) return false;
                std::string key = "alphamap fill " + std::to_string(w) + " " + std::to_string(h);
                AppendValues(key, f);
                g = SharedMap<Weights>(ctx, key, [&] {
                    auto made = std::make_shared<Weights>(h, w, int(f.size()));
                    for (int r = 0; r < h; ++r) {
                        float* row = made->MutableRow(r);
                        // The whole list of weights is copied into every cell. For a fill of [0.7,
                        // 0.3] the cell in column 3 starts at index 6.
                        for (size_t c = 0; c < size_t(w); ++c) std::copy(f.begin(), f.end(), row + c * f.size());
                    }
                    return std::shared_ptr<const Weights>(std::move(made));
                });
            } else {
                if (!CheckOnlyKeys(v, {"width", "height", "layers", "values"}, ctx)) return false;
                if (!LoadSize(v, "layers", 1, kMaxMapLayers, layers, ctx)) return false;
                {
                    PathScope sl(ctx, "layers");
                    if (!CheckMapValues(h, w, layers, ctx)) return false;
                }
                const Value* vals = v.Find("values");
                if (!vals) return ctx.Fail("missing required key \"values\" (or use \"fill\" or \"files\")");
                PathScope s(ctx, "values");
                std::vector<float> flat;
                if (!FieldCodec<std::vector<float>>::Load(*vals, flat, ctx)) return false;
                size_t want = size_t(w) * size_t(h) * size_t(layers);
                if (flat.size() != want)
                    return ctx.Fail("expected " + std::to_string(want) + " values, got " + std::to_string(flat.size()));
                auto made = std::make_shared<Weights>();
                made->Assign(h, w, layers, flat);
                g = std::move(made);
            }
        }
        // The copy shares its rows with the cached map until one side writes, so worlds loading
        // the same files can each edit their weights without changing another's.
        out.weights = *g;
        return true;
    }
    static void Dump(const TerrainAlphamap& a, JsonWriter& w) {
        w.BeginObject();
        w.Key("width");
        w.Int(a.weights.Size1());
        w.Key("height");
        w.Int(a.weights.Size0());
        w.Key("layers");
        w.Int(a.weights.Size2());
        w.Key("values");
        FieldCodec<std::vector<float>>::Dump(a.weights.Flat(), w);
        w.EndObject();
    }
    static void Remap(TerrainAlphamap&, const RemapTable&) {}
};

// A detail map keeps one integer grid per layer, all of the same width and height. Its values are
// plain integers and aren't scaled to 0..1 as heights and weights are.
template <>
struct FieldCodec<TerrainDetail> {
    using Layer = Grid2<int32_t>;
    static bool Load(const Value& v, TerrainDetail& out, LoadContext& ctx) {
        if (!ExpectKind(v, Value::Kind::Object, ctx)) return false;
        std::shared_ptr<const TerrainDetail> d;
        if (v.Find("files")) {
            if (!CheckOnlyKeys(v, {"files"}, ctx)) return false;
            PathScope s(ctx, "files");
            const Value& files = *v.Find("files");
            if (!ExpectKind(files, Value::Kind::Array, ctx)) return false;
            // No minimum is asked for here, unlike for texture weights: an empty list is a valid
            // detail map without layers.
            if (!CheckLayerCount(files.Size(), ctx)) return false;
            std::vector<Asset> assets;
            std::string key;
            if (!ResolveLayerImages(files, "detail files", assets, key, ctx)) return false;
            bool charged = false;
            d = SharedMap<TerrainDetail>(ctx, key, [&]() -> std::shared_ptr<const TerrainDetail> {
                auto made = std::make_shared<TerrainDetail>();
                const bool read = ReadLayerImages(
                    assets, ctx,
                    [&](int width, int height) {
                        made->width = width;
                        made->height = height;
                        charged = true;
                    },
                    [&](size_t, const GrayImage& img) {
                        // The pixel value is stored as it is, not divided by the image's maximum.
                        // ReadLayerImages calls this in list order, so pushing to the back gives
                        // each layer the index of its file.
                        Layer g(made->height, made->width);
                        for (int r = 0; r < made->height; ++r) {
                            int32_t* row = g.MutableRow(r);
                            for (int c = 0; c < made->width; ++c) row[c] = int32_t(ImagePixel(img, r, c));
                        }
                        made->layers.push_back(std::move(g));
                    });
                return read ? made : nullptr;
            });
            if (!d) return false;
            // Without layers no size was ever read and there is nothing to charge, so the check is
            // skipped.
            if (!charged && !d->layers.empty() && !CheckMapValues(d->height, d->width, int64_t(d->layers.size()), ctx))
                return false;
        } else {
            TerrainDetail made;
            if (!LoadSize(v, "width", 1, kMaxMapSide, made.width, ctx) || !LoadSize(v, "height", 1, kMaxMapSide, made.height, ctx))
                return false;
            if (const Value* fill = v.Find("fill")) {
                if (!CheckOnlyKeys(v, {"width", "height", "fill"}, ctx)) return false;
                PathScope s(ctx, "fill");
                std::vector<int32_t> f;
                if (!FieldCodec<std::vector<int32_t>>::Load(*fill, f, ctx)) return false;
                if (!CheckLayerCount(f.size(), ctx) || !CheckMapValues(made.height, made.width, int64_t(f.size()), ctx)) return false;
                std::string key = "detail fill " + std::to_string(made.width) + " " + std::to_string(made.height);
                AppendValues(key, f);
                // The lambda empties the local map into the shared one, so nothing may read made
                // after this call. When the cache already has the key, the lambda needn't run and
                // the layers are never built.
                d = SharedMap<TerrainDetail>(ctx, key, [&] {
                    for (int32_t x : f) made.layers.emplace_back(made.height, made.width, x);
                    return std::make_shared<const TerrainDetail>(std::move(made));
                });
            } else {
                if (!CheckOnlyKeys(v, {"width", "height", "prototypes", "layers"}, ctx)) return false;
                int prototypes = 0;
                // Zero is allowed and then calls for an empty "layers" array. The count is stated
                // separately so that the total can be checked and charged before any layer is
                // read.
                if (!LoadSize(v, "prototypes", 0, kMaxMapLayers, prototypes, ctx)) return false;
                {
                    PathScope sp(ctx, "prototypes");
                    if (!CheckMapValues(made.height, made.width, prototypes, ctx)) return false;
                }
                const Value* layers = v.Find("layers");
                if (!layers) return ctx.Fail("missing required key \"layers\" (or use \"fill\" or \"files\")");
                PathScope s(ctx, "layers");
                if (!ExpectKind(*layers, Value::Kind::Array, ctx)) return false;
                if (int(layers->Size()) != prototypes)
                    return ctx.Fail("expected " + std::to_string(prototypes) + " layers, got " + std::to_string(layers->Size()));
                for (size_t l = 0; l < layers->Size(); ++l) {
                    PathScope sl(ctx, l);
                    std::vector<int32_t> flat;
                    if (!FieldCodec<std::vector<int32_t>>::Load((*layers)[l], flat, ctx)) return false;
                    size_t want = size_t(made.width) * size_t(made.height);
                    if (flat.size() != want)
                        return ctx.Fail("expected " + std::to_string(want) + " values, got " + std::to_string(flat.size()));
                    Layer g;
                    g.Assign(made.height, made.width, flat);
                    made.layers.push_back(std::move(g));
                }
                d = std::make_shared<const TerrainDetail>(std::move(made));
            }
        }
        out = *d;
        return true;
    }
    // The prototype count is taken from the layer list itself, so the two agree when the dump is
    // loaded again.
    static void Dump(const TerrainDetail& d, JsonWriter& w) {
        w.BeginObject();
        w.Key("width");
        w.Int(d.width);
        w.Key("height");
        w.Int(d.height);
        w.Key("prototypes");
        w.Int(int64_t(d.layers.size()));
        w.Key("layers");
        w.BeginArray();
        for (const auto& l : d.layers) FieldCodec<std::vector<int32_t>>::Dump(l.Flat(), w);
        w.EndArray();
        w.EndObject();
    }
    static void Remap(TerrainDetail&, const RemapTable&) {}
};

void Terrain::Fields(FieldVisitor& v) {
    v("size", m_size);
    v("heights", m_heights);
    v("alphamap", m_alphamap);
    v("detail", m_detail);
    v("detailResolution", m_detailResolution);
}

// fetch_add returns the value before the addition, so the first caller gets 1 and the next 2.
// Relaxed order is enough because the numbers only have to differ; they don't publish other data
// between threads.
uint64_t Terrain::NextRevision() {
    // Shared by the worlds of every thread, hence atomic; nothing in a run reads it.
    static std::atomic<uint64_t> next{1};
    return next.fetch_add(1, std::memory_order_relaxed);
}

// Call this after every edit of a map. The number comes from a counter common to all terrains, so
// two edits never get the same one, even on different terrains.
void Terrain::Changed() { m_revision = NextRevision(); }

// A bad size is only reported, and the terrain stays in use; SampleHeight guards its own divisions
// against a size of 0.
void Terrain::Awake() {
    if (m_size.x <= 0 || m_size.z <= 0)
        GetLog().Warning("Terrain on " + GetObject().Path() + " has a size of 0 or less along x or z.");
}

// Interpolates between the four samples around the point and scales the result by the size along
// y. The point is taken relative to the terrain's position along x and z, but the position's y
// isn't added, so the result is a height above the terrain's base. Points beyond an edge get the
// height at that edge.
float Terrain::SampleHeight(Vec3 p) const {
    const int n = m_heights.resolution;
    // Guards the indexing below: without at least 2 x 2 samples, or with a count that doesn't
    // match the resolution, the terrain reads as flat at 0.
    if (n < 2 || m_heights.Values().size() != size_t(n) * size_t(n)) return 0;
    Vec3 origin = Position();
    float last = float(n - 1);
    // Converts metres along the terrain to sample units. With 3 samples over a size of 100, a
    // point 75 from the origin gives 0.75 * 2 = 1.5, halfway between samples 1 and 2.
    float u = m_size.x != 0 ? (p.x - origin.x) / m_size.x * last : 0.f;
    float w = m_size.z != 0 ? (p.z - origin.z) / m_size.z * last : 0.f;
    // NaN (a point at inf - inf) samples the corner; written so that no comparison lets it through
    // to the integer conversion below.
    u = u > 0.f ? std::min(u, last) : 0.f;
    w = w > 0.f ? std::min(w, last) : 0.f;
    // The cap at n - 2 keeps the neighbour at c0 + 1 inside the grid. On the far edge with n = 3,
    // u is 2, so c0 becomes 1 and the fraction 1, which yields exactly the last sample.
    int c0 = std::min(int(u), n - 2);
    int r0 = std::min(int(w), n - 2);
    float fu = u - float(c0);
    float fw = w - float(r0);
    float h00 = m_heights.At(r0, c0), h01 = m_heights.At(r0, c0 + 1);
    float h10 = m_heights.At(r0 + 1, c0), h11 = m_heights.At(r0 + 1, c0 + 1);
    // Blends along x on both rows, then along z. With 0.2 and 0.4 on the south row, 0.4 and 0.8 on
    // the north row and both fractions 0.5, the rows give 0.3 and 0.6 and the result is 0.45 times
    // the height.
    float south = h00 + (h01 - h00) * fu;
    float north = h10 + (h11 - h10) * fu;
    return (south + (north - south) * fw) * m_size.y;
}

// Returning true from the callback ends the search, so the first object that qualifies wins.
// Inactive objects, disabled terrains and components already destroyed but still listed are passed
// over; null means that no terrain qualifies.
Terrain* Terrain::Active(World& world) {
    Terrain* found = nullptr;
    world.FindFirstObject([&](Object& o) {
        if (!o.ActiveInHierarchy()) return false;
        for (size_t i = 0; i < o.ComponentCount(); ++i) {
            auto* terrain = dynamic_cast<Terrain*>(o.ComponentAt(i));
            if (terrain && !terrain->IsDestroyedComponent() && terrain->Enabled()) {
                found = terrain;
                return true;
            }
        }
        return false;
    });
    return found;
}

// A region that is the whole map is handed over as a copy that shares the map's rows (a fire
// manager captures whole maps, and its write-backs give them back whole): nothing is copied
// until one side writes, and then only the rows it writes.
Grid3<float> Terrain::GetAlphamaps(int x, int y, int width, int height) const {
    const Grid3<float>& a = m_alphamap.weights;
    if (x == 0 && y == 0 && width == a.Size1() && height == a.Size0()) return a;
    // The result always has the requested size, even where the region reaches past the map. With x
    // = -1, result column 0 has no source and isn't written, while column 1 receives map column 0.
    Grid3<float> out(height, width, a.Size2());
    for (int r = 0; r < out.Size0(); ++r)
        for (int c = 0; c < out.Size1(); ++c)
            if (a.InRange(y + r, x + c, 0))
                for (int l = 0; l < a.Size2(); ++l) out.At(r, c, l) = a(y + r, x + c, l);
    return out;
}

void Terrain::SetAlphamaps(int x, int y, const Grid3<float>& w) {
    Grid3<float>& a = m_alphamap.weights;
    // The layer counts must match too, because the assignment replaces the whole grid and would
    // otherwise change how many layers the terrain has.
    if (x == 0 && y == 0 && w.Size0() == a.Size0() && w.Size1() == a.Size1() && w.Size2() == a.Size2()) {
        a = w;
        Changed();
        return;
    }
    // Only layers that both grids have are written; further layers of the map keep their weights,
    // and further layers of w are ignored.
    const int layers = std::min(w.Size2(), a.Size2());
    for (int r = 0; r < w.Size0(); ++r)
        for (int c = 0; c < w.Size1(); ++c)
            if (a.InRange(y + r, x + c, 0))
                for (int l = 0; l < layers; ++l) a.At(y + r, x + c, l) = w(r, c, l);
    Changed();
}

// Reports once per terrain, whatever the layer, so a script asking every step doesn't flood the
// log. A later request for a different missing layer is silent.
void Terrain::ReportMissingLayer(int layer) const {
    if (m_reportedMissingLayer) return;
    m_reportedMissingLayer = true;
    GetLog().Error("Terrain on " + GetObject().Path() + " has no grass detail layer " + std::to_string(layer) + " (it has " +
                   std::to_string(m_detail.layers.size()) + ").");
}

Grid2<int32_t> Terrain::GetDetailLayer(int x, int y, int width, int height, int layer) const {
    if (layer < 0 || layer >= int(m_detail.layers.size())) {
        ReportMissingLayer(layer);
        // A missing layer reads as a grid of zeros in the requested size, so a caller can index
        // the result as usual. Cells outside the map read as 0 in the same way.
        return Grid2<int32_t>(height, width, 0);
    }
    const Grid2<int32_t>& d = m_detail.layers[size_t(layer)];
    if (x == 0 && y == 0 && width == d.Size1() && height == d.Size0()) return d;
    Grid2<int32_t> out(height, width, 0);
    for (int r = 0; r < out.Size0(); ++r)
        for (int c = 0; c < out.Size1(); ++c)
            if (d.InRange(y + r, x + c)) out.At(r, c) = d(y + r, x + c);
    return out;
}

void Terrain::SetDetailLayer(int x, int y, int layer, const Grid2<int32_t>& g) {
    if (layer < 0 || layer >= int(m_detail.layers.size())) {
        // Nothing is written and the revision stays, since the maps are unchanged.
        ReportMissingLayer(layer);
        return;
    }
    Grid2<int32_t>& d = m_detail.layers[size_t(layer)];
    if (x == 0 && y == 0 && g.Size0() == d.Size0() && g.Size1() == d.Size1()) {
        d = g;
        Changed();
        return;
    }
    // The region is clipped cell by cell, so parts of g that lie beyond the map are dropped.
    for (int r = 0; r < g.Size0(); ++r)
        for (int c = 0; c < g.Size1(); ++c)
            if (d.InRange(y + r, x + c)) d.At(y + r, x + c) = g(r, c);
    Changed();
}

void WindSource::Fields(FieldVisitor& v) { v("windMain", m_windMain); }

void ParticleSystem::Fields(FieldVisitor& v) { v("startColor", m_startColor); }

}  // namespace engine
