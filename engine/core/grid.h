#pragma once
// Dense two- and three-dimensional arrays, first index outermost (row-major rows).
//
// The rows are held in bands of whole rows, each band its own block shared between copies:
// copying a grid copies the list of bands, not the values, and a band is copied on the first
// write through a copy that shares it. Terrain maps are large and mostly read (every world
// of an ensemble starts from the same decoded maps, a fire manager keeps a working and a
// pristine copy of them, a write-back hands the working map to the terrain), so copies cost
// a pointer per band and a change costs the bands it touches.
//
// Reads (`operator()`, `Row`) never copy; writes go through `At` or `MutableRow`, which make
// the band private first. A band is shared while more than one grid holds it; the test is the
// block's use count, safe across threads because only grids that hold a band can share it
// further, and a holder that sees itself alone has no other to race with.
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <memory>
#include <vector>

namespace engine {

/// Rows of equal length in shared bands, copied on first write (the storage of Grid2 and Grid3).
template <class T>
class SharedRows {
public:
    /// Bands hold at least this many bytes (whole rows), so a band list stays short.
    static constexpr size_t kBandBytes = 16384;

    SharedRows() = default;
    SharedRows(size_t rows, size_t rowLength, const T& fill) { Assign(rows, rowLength, fill); }

    void Assign(size_t rows, size_t rowLength, const T& fill) {
        Shape(rows, rowLength);
        for (size_t b = 0; b < m_bands.size(); ++b) {
            m_bands[b] = std::make_shared_for_overwrite<T[]>(BandSize(b));
            std::fill_n(m_bands[b].get(), BandSize(b), fill);
        }
    }
    /// Takes row-major values (rows x rowLength of them).
    void Assign(size_t rows, size_t rowLength, const std::vector<T>& values) {
        Shape(rows, rowLength);
        for (size_t b = 0; b < m_bands.size(); ++b) {
            m_bands[b] = std::make_shared_for_overwrite<T[]>(BandSize(b));
            const size_t from = (b << m_shift) * m_rowLength;
            std::copy(values.begin() + std::ptrdiff_t(from), values.begin() + std::ptrdiff_t(from + BandSize(b)),
                      m_bands[b].get());
        }
    }

    size_t Rows() const { return m_rows; }
    size_t RowLength() const { return m_rowLength; }
    const T* Row(size_t r) const { return m_bands[r >> m_shift].get() + (r & m_mask) * m_rowLength; }
    T* MutableRow(size_t r) {
        std::shared_ptr<T[]>& band = m_bands[r >> m_shift];
        if (band.use_count() != 1) Unshare(r >> m_shift);
        else std::atomic_thread_fence(std::memory_order_acquire);  // after the other holders let go
        return band.get() + (r & m_mask) * m_rowLength;
    }
    /// True when row r's values are the same block in both (equal without comparing them).
    bool SameBand(const SharedRows& o, size_t r) const { return m_bands[r >> m_shift] == o.m_bands[r >> o.m_shift]; }
    bool SameLayout(const SharedRows& o) const { return m_shift == o.m_shift && m_rows == o.m_rows && m_rowLength == o.m_rowLength; }
    /// Rows per band (a power of two) and the number of bands.
    size_t RowsPerBand() const { return m_mask + 1; }
    size_t BandCount() const { return m_bands.size(); }

private:
    void Shape(size_t rows, size_t rowLength) {
        m_rows = rows;
        m_rowLength = rowLength;
        const size_t rowBytes = std::max<size_t>(1, rowLength * sizeof(T));
        m_shift = 0;
        while ((size_t(1) << m_shift) * rowBytes < kBandBytes && (size_t(1) << m_shift) < rows) ++m_shift;
        m_mask = (size_t(1) << m_shift) - 1;
        m_bands.assign(rowLength == 0 ? 0 : (rows + m_mask) >> m_shift, nullptr);
    }
    size_t BandSize(size_t b) const { return (std::min(m_rows, (b + 1) << m_shift) - (b << m_shift)) * m_rowLength; }
    void Unshare(size_t b) {
        auto own = std::make_shared_for_overwrite<T[]>(BandSize(b));
        std::copy_n(m_bands[b].get(), BandSize(b), own.get());
        m_bands[b] = std::move(own);
    }

    size_t m_rows = 0, m_rowLength = 0;
    unsigned m_shift = 0;
    size_t m_mask = 0;
    std::vector<std::shared_ptr<T[]>> m_bands;
};

template <class T>
bool SameValues(const SharedRows<T>& a, const SharedRows<T>& b) {
    if (a.Rows() != b.Rows() || a.RowLength() != b.RowLength()) return false;
    if (a.RowLength() == 0) return true;
    const bool layout = a.SameLayout(b);
    for (size_t r = 0; r < a.Rows(); ++r) {
        if (layout && a.SameBand(b, r)) continue;
        if (!std::equal(a.Row(r), a.Row(r) + a.RowLength(), b.Row(r))) return false;
    }
    return true;
}

template <class T>
class Grid2 {
public:
    Grid2() = default;
    Grid2(int n0, int n1, const T& fill = T()) { Resize(n0, n1, fill); }
    void Resize(int n0, int n1, const T& fill = T()) {
        m_n0 = n0 > 0 ? n0 : 0;
        m_n1 = n1 > 0 ? n1 : 0;
        m_rows.Assign(size_t(m_n0), size_t(m_n1), fill);
    }
    /// Takes n0 x n1 row-major values.
    void Assign(int n0, int n1, const std::vector<T>& values) {
        m_n0 = n0 > 0 ? n0 : 0;
        m_n1 = n1 > 0 ? n1 : 0;
        m_rows.Assign(size_t(m_n0), size_t(m_n1), values);
    }
    int Size0() const { return m_n0; }  ///< extent of the first index
    int Size1() const { return m_n1; }  ///< extent of the second index
    bool Empty() const { return m_n0 == 0 || m_n1 == 0; }
    bool InRange(int i0, int i1) const { return i0 >= 0 && i1 >= 0 && i0 < m_n0 && i1 < m_n1; }
    const T& operator()(int i0, int i1) const { return m_rows.Row(size_t(i0))[i1]; }
    /// The value to write (its band made private first).
    T& At(int i0, int i1) { return m_rows.MutableRow(size_t(i0))[i1]; }
    const T* Row(int i0) const { return m_rows.Row(size_t(i0)); }
    T* MutableRow(int i0) { return m_rows.MutableRow(size_t(i0)); }
    /// Every value, row-major.
    std::vector<T> Flat() const {
        std::vector<T> out;
        if (Empty()) return out;
        out.reserve(size_t(m_n0) * size_t(m_n1));
        for (int i = 0; i < m_n0; ++i) out.insert(out.end(), Row(i), Row(i) + m_n1);
        return out;
    }
    const SharedRows<T>& Rows() const { return m_rows; }
    friend bool operator==(const Grid2& a, const Grid2& b) { return SameValues(a.m_rows, b.m_rows); }

private:
    int m_n0 = 0, m_n1 = 0;
    SharedRows<T> m_rows;
};

template <class T>
class Grid3 {
public:
    Grid3() = default;
    Grid3(int n0, int n1, int n2, const T& fill = T()) { Resize(n0, n1, n2, fill); }
    void Resize(int n0, int n1, int n2, const T& fill = T()) {
        SetShape(n0, n1, n2);
        m_rows.Assign(size_t(m_n0), size_t(m_n1) * size_t(m_n2), fill);
    }
    /// Takes n0 x n1 x n2 row-major values.
    void Assign(int n0, int n1, int n2, const std::vector<T>& values) {
        SetShape(n0, n1, n2);
        m_rows.Assign(size_t(m_n0), size_t(m_n1) * size_t(m_n2), values);
    }
    int Size0() const { return m_n0; }
    int Size1() const { return m_n1; }
    int Size2() const { return m_n2; }
    bool Empty() const { return m_n0 == 0 || m_n1 == 0 || m_n2 == 0; }
    bool InRange(int i0, int i1, int i2) const {
        return i0 >= 0 && i1 >= 0 && i2 >= 0 && i0 < m_n0 && i1 < m_n1 && i2 < m_n2;
    }
    const T& operator()(int i0, int i1, int i2) const { return m_rows.Row(size_t(i0))[Offset(i1, i2)]; }
    /// The value to write (its band made private first).
    T& At(int i0, int i1, int i2) { return m_rows.MutableRow(size_t(i0))[Offset(i1, i2)]; }
    /// Row i0: Size1() x Size2() values, [i1 * Size2() + i2].
    const T* Row(int i0) const { return m_rows.Row(size_t(i0)); }
    T* MutableRow(int i0) { return m_rows.MutableRow(size_t(i0)); }
    std::vector<T> Flat() const {
        std::vector<T> out;
        if (Empty()) return out;
        const size_t row = size_t(m_n1) * size_t(m_n2);
        out.reserve(size_t(m_n0) * row);
        for (int i = 0; i < m_n0; ++i) out.insert(out.end(), Row(i), Row(i) + row);
        return out;
    }
    const SharedRows<T>& Rows() const { return m_rows; }
    friend bool operator==(const Grid3& a, const Grid3& b) {
        return a.m_n1 == b.m_n1 && a.m_n2 == b.m_n2 && SameValues(a.m_rows, b.m_rows);
    }

private:
    void SetShape(int n0, int n1, int n2) {
        m_n0 = n0 > 0 ? n0 : 0;
        m_n1 = n1 > 0 ? n1 : 0;
        m_n2 = n2 > 0 ? n2 : 0;
    }
    size_t Offset(int i1, int i2) const { return size_t(i1) * size_t(m_n2) + size_t(i2); }
    int m_n0 = 0, m_n1 = 0, m_n2 = 0;
    SharedRows<T> m_rows;
};

}  // namespace engine
