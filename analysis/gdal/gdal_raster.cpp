/*
 * Moves rasters between files and the in-memory Raster through GDAL, and asks GDAL what a
 * coordinate system is. The functions that open, create or parse something first call InitGdal,
 * since GDAL needs its drivers registered. The file functions then clear GDAL's last error, so
 * that the text LastGdalError puts in a failure message comes from the current call. Datasets are
 * held by DatasetPtr, or closed by hand where the result of closing matters, because GDAL may
 * write data only at that point.
 */
#include "analysis/gdal/gdal_raster.h"

#include <cpl_conv.h>
#include <cpl_error.h>
#include <cpl_string.h>
#include <gdal_priv.h>
#include <ogr_spatialref.h>

#include <memory>
#include <mutex>

namespace analysis {

namespace {

/// Registers the drivers once and keeps GDAL quiet: its messages come back through
/// CPLGetLastErrorMsg, and it writes no .aux.xml files beside ours.
void InitGdal() {
    // The first caller does the setup and any other thread arriving meanwhile waits for it, so
    // none can open a file before the drivers exist.
    static std::once_flag once;
    std::call_once(once, [] {
        CPLSetConfigOption("GDAL_PAM_ENABLED", "NO");
        // A GeoTIFF with a compound system then reports only its horizontal part, which is what a
        // map needs.
        CPLSetConfigOption("GTIFF_REPORT_COMPD_CS", "NO");
        CPLSetErrorHandler(CPLQuietErrorHandler);
        GDALAllRegister();
    });
}

// GDAL keeps its last message until it is reset, so callers reset before the work they report on.
// The fallback covers failures for which GDAL left no message.
std::string LastGdalError(const char* fallback) {
    const char* message = CPLGetLastErrorMsg();
    return message && *message ? std::string(message) : std::string(fallback);
}

// GDAL datasets are released through GDALClose, which also flushes what is still cached.
struct DatasetCloser {
    void operator()(GDALDataset* d) const { GDALClose(d); }
};
using DatasetPtr = std::unique_ptr<GDALDataset, DatasetCloser>;

}  // namespace

// Builds the result in a local Raster and moves it to out at the end, so a failed read leaves out
// as it was.
bool ReadRaster(const std::string& path, Raster& out, std::string& error) {
    InitGdal();
    CPLErrorReset();
    DatasetPtr dataset(GDALDataset::Open(path.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY));
    if (!dataset) {
        error = path + ": cannot read the raster: " + LastGdalError("not a raster GDAL knows");
        return false;
    }
    if (dataset->GetRasterCount() < 1) {
        error = path + ": the file holds no raster band";
        return false;
    }
    const long long w = dataset->GetRasterXSize(), h = dataset->GetRasterYSize();
    // The sizes are widened to long long first, so the product cannot overflow: 100000 x 100000 is
    // 10^10, too much for an int. 4096 x 4096 is exactly the limit and passes.
    if (w < 1 || h < 1 || w * h > kMaxRasterCells) {
        error = path + ": " + std::to_string(w) + " x " + std::to_string(h) + " cells; at most " +
                std::to_string(kMaxRasterCells) + " cells are read";
        return false;
    }
    Raster r;
    r.width = int(w);
    r.height = int(h);
    // Without a georeference the cells become unit squares with the south-west corner at (0, 0):
    // with 3 rows the top edge is at y = 3 and each row steps down by 1.
    if (dataset->GetGeoTransform(r.transform.data()) != CE_None) r.transform = {0, 1, 0, double(h), 0, -1};
    if (const OGRSpatialReference* srs = dataset->GetSpatialRef()) {
        char* wkt = nullptr;
        const char* options[] = {"FORMAT=WKT2_2019", nullptr};
        // The text is allocated by GDAL and freed below whether or not the export worked; a failed
        // export leaves crs empty.
        if (srs->exportToWkt(&wkt, options) == OGRERR_NONE && wkt) r.crs = wkt;
        CPLFree(wkt);
    }
    GDALRasterBand* band = dataset->GetRasterBand(1);
    int hasNodata = 0;
    const double nodata = band->GetNoDataValue(&hasNodata);
    // GetNoDataValue returns a number even for a band that has none, so only the flag tells
    // whether to keep it.
    if (hasNodata) r.nodata = nodata;
    r.values.resize(size_t(w) * size_t(h));
    // GDAL converts the band's own type to double here, so integer and float files take the same
    // path.
    if (band->RasterIO(GF_Read, 0, 0, r.width, r.height, r.values.data(), r.width, r.height, GDT_Float64, 0, 0) !=
        CE_None) {
        error = path + ": cannot read the cells: " + LastGdalError("read error");
        return false;
    }
    out = std::move(r);
    return true;
}

// Expects raster.values to hold width * height cells, top row first, since RasterIO reads that
// many from the buffer.
bool WriteGeoTiff(const Raster& raster, const std::string& path, std::string& error) {
    InitGdal();
    CPLErrorReset();
    GDALDriver* driver = GetGDALDriverManager()->GetDriverByName("GTiff");
    if (!driver) {
        error = "cannot write " + path + ": GDAL has no GeoTIFF driver";
        return false;
    }
    char** options = nullptr;
    options = CSLSetNameValue(options, "COMPRESS", "DEFLATE");
    DatasetPtr dataset(driver->Create(path.c_str(), raster.width, raster.height, 1, GDT_Float32, options));
    CSLDestroy(options);
    if (!dataset) {
        error = "cannot write " + path + ": " + LastGdalError("cannot create the file");
        return false;
    }
    std::array<double, 6> t = raster.transform;
    dataset->SetGeoTransform(t.data());
    if (!raster.crs.empty()) {
        OGRSpatialReference srs;
        if (srs.importFromWkt(raster.crs.c_str()) == OGRERR_NONE) dataset->SetSpatialRef(&srs);
    }
    GDALRasterBand* band = dataset->GetRasterBand(1);
    if (raster.nodata) band->SetNoDataValue(*raster.nodata);
    // Narrows the doubles to the file's Float32, which keeps about seven significant digits.
    std::vector<float> cells(raster.values.begin(), raster.values.end());
    const bool ok = band->RasterIO(GF_Write, 0, 0, raster.width, raster.height, cells.data(), raster.width,
                                   raster.height, GDT_Float32, 0, 0) == CE_None;
    // Closing writes out cached blocks, so a full disk may show only now. The reset makes the
    // check below see errors of the close alone, and warnings, which rank under CE_Failure, do not
    // count.
    CPLErrorReset();
    dataset.reset();
    const bool closed = CPLGetLastErrorType() < CE_Failure;
    if (!ok || !closed) {
        error = "cannot write " + path + ": " + LastGdalError("write error");
        return false;
    }
    return true;
}

// GDAL's PNG driver can only copy an existing dataset, so the pixels go into an in-memory one
// first. Values are stored as given, not stretched to maxValue.
bool WriteGreyPng(const std::string& path, int width, int height, const std::vector<uint16_t>& pixels, int maxValue,
                  std::string& error) {
    InitGdal();
    CPLErrorReset();
    GDALDriver* mem = GetGDALDriverManager()->GetDriverByName("MEM");
    GDALDriver* png = GetGDALDriverManager()->GetDriverByName("PNG");
    if (!mem || !png || pixels.size() != size_t(width) * size_t(height)) {
        error = "cannot write " + path + ": GDAL has no PNG driver";
        return false;
    }
    const bool wide = maxValue > 255;
    DatasetPtr image(mem->Create("", width, height, 1, wide ? GDT_UInt16 : GDT_Byte, nullptr));
    bool ok = image != nullptr;
    if (ok) {
        std::vector<uint16_t> copy(pixels);
        // The buffer is 16-bit in both cases; for an 8-bit image GDAL converts on the way in,
        // clamping values above 255.
        ok = image->GetRasterBand(1)->RasterIO(GF_Write, 0, 0, width, height, copy.data(), width, height, GDT_UInt16, 0,
                                               0) == CE_None;
    }
    if (ok) {
        GDALDataset* written = png->CreateCopy(path.c_str(), image.get(), FALSE, nullptr, nullptr, nullptr);
        ok = written != nullptr;
        if (ok) {
            // The copy is closed by hand, not by a DatasetPtr, so that an error while finishing
            // the file can be told from success.
            CPLErrorReset();
            GDALClose(written);
            ok = CPLGetLastErrorType() < CE_Failure;
        }
    }
    if (!ok) {
        error = "cannot write " + path + ": " + LastGdalError("write error");
        return false;
    }
    return true;
}

// Returns the default CrsInfo, with valid false, for empty or unreadable WKT.
CrsInfo DescribeCrs(const std::string& wkt) {
    CrsInfo info;
    if (wkt.empty()) return info;
    InitGdal();
    OGRSpatialReference srs;
    srs.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    if (srs.importFromWkt(wkt.c_str()) != OGRERR_NONE) return info;
    info.valid = true;
    info.geographic = srs.IsGeographic() != 0;
    // Degrees have no fixed length in metres, so a geographic system keeps the default of 1.
    if (!info.geographic) info.metresPerUnit = srs.GetLinearUnits(nullptr);
    const char* authority = srs.GetAuthorityName(nullptr);
    const char* code = srs.GetAuthorityCode(nullptr);
    if (!(authority && code)) {
        // WKT without a code of its own may still match a known system. The identification can
        // change the object it works on, so it gets a copy.
        OGRSpatialReference guess(srs);
        if (guess.AutoIdentifyEPSG() == OGRERR_NONE) {
            authority = nullptr;
            code = nullptr;
            if (const char* a = guess.GetAuthorityName(nullptr); a && EQUAL(a, "EPSG"))
                if (const char* c = guess.GetAuthorityCode(nullptr)) info.epsg = std::atoi(c);
        }
    } else if (EQUAL(authority, "EPSG")) {
        // A code from another authority is not an EPSG number, so epsg stays unset for it.
        info.epsg = std::atoi(code);
    }
    // morphToESRI rewrites the object in place, hence another copy.
    OGRSpatialReference esri(srs);
    if (esri.morphToESRI() == OGRERR_NONE) {
        char* text = nullptr;
        if (esri.exportToWkt(&text) == OGRERR_NONE && text) info.esriWkt = text;
        CPLFree(text);
    }
    return info;
}

// Needs no InitGdal: the version is known without any driver.
std::string GdalVersion() { return GDALVersionInfo("RELEASE_NAME"); }

}  // namespace analysis
