#pragma once
// Dense two- and three-dimensional arrays, first index outermost (row-major storage).
#include <cstddef>
#include <vector>

namespace engine {

template <class T>
class Grid2 {
public:
    Grid2() = default;
    Grid2(int n0, int n1, const T& fill = T()) { Resize(n0, n1, fill); }
    void Resize(int n0, int n1, const T& fill = T()) {
        m_n0 = n0 > 0 ? n0 : 0;
        m_n1 = n1 > 0 ? n1 : 0;
        m_data.assign(size_t(m_n0) * size_t(m_n1), fill);
    }
    int Size0() const { return m_n0; }  ///< extent of the first index
    int Size1() const { return m_n1; }  ///< extent of the second index
    bool Empty() const { return m_data.empty(); }
    bool InRange(int i0, int i1) const { return i0 >= 0 && i1 >= 0 && i0 < m_n0 && i1 < m_n1; }
    T& operator()(int i0, int i1) { return m_data[size_t(i0) * size_t(m_n1) + size_t(i1)]; }
    const T& operator()(int i0, int i1) const { return m_data[size_t(i0) * size_t(m_n1) + size_t(i1)]; }
    std::vector<T>& Data() { return m_data; }
    const std::vector<T>& Data() const { return m_data; }
    friend bool operator==(const Grid2&, const Grid2&) = default;

private:
    int m_n0 = 0, m_n1 = 0;
    std::vector<T> m_data;
};

template <class T>
class Grid3 {
public:
    Grid3() = default;
    Grid3(int n0, int n1, int n2, const T& fill = T()) { Resize(n0, n1, n2, fill); }
    void Resize(int n0, int n1, int n2, const T& fill = T()) {
        m_n0 = n0 > 0 ? n0 : 0;
        m_n1 = n1 > 0 ? n1 : 0;
        m_n2 = n2 > 0 ? n2 : 0;
        m_data.assign(size_t(m_n0) * size_t(m_n1) * size_t(m_n2), fill);
    }
    int Size0() const { return m_n0; }
    int Size1() const { return m_n1; }
    int Size2() const { return m_n2; }
    bool Empty() const { return m_data.empty(); }
    bool InRange(int i0, int i1, int i2) const {
        return i0 >= 0 && i1 >= 0 && i2 >= 0 && i0 < m_n0 && i1 < m_n1 && i2 < m_n2;
    }
    T& operator()(int i0, int i1, int i2) { return m_data[Index(i0, i1, i2)]; }
    const T& operator()(int i0, int i1, int i2) const { return m_data[Index(i0, i1, i2)]; }
    std::vector<T>& Data() { return m_data; }
    const std::vector<T>& Data() const { return m_data; }
    friend bool operator==(const Grid3&, const Grid3&) = default;

private:
    size_t Index(int i0, int i1, int i2) const {
        return (size_t(i0) * size_t(m_n1) + size_t(i1)) * size_t(m_n2) + size_t(i2);
    }
    int m_n0 = 0, m_n1 = 0, m_n2 = 0;
    std::vector<T> m_data;
};

}  // namespace engine
