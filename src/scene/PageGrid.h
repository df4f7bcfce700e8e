// PageGrid: the rows x cols grid of pages a terrain holds, row by row, with the parts of the
// terrain records that concern it: the page link IDs (checked against the data), their
// resolution, registration, saving and the pages' dumps.
#pragma once

#include <vector>

#include "object/ObjectPointer.h"
#include "object/Stream.h"
#include "object/StringTree.h"
#include "scene/LinkedObject.h"

namespace QOR {

template <class Page> class PageGrid {
public:
    // An empty grid (each count at least 0).
    void Resize(int rows, int cols) {
        m_rows = rows > 0 ? rows : 0;
        m_cols = cols > 0 ? cols : 0;
        m_pages.assign(size_t(m_rows) * size_t(m_cols), nullptr);
    }
    int Rows() const { return m_rows; }
    int Cols() const { return m_cols; }
    // The page at (row, col), or null.
    Page* Get(int row, int col) const {
        if (row < 0 || row >= m_rows || col < 0 || col >= m_cols) return nullptr;
        return m_pages[size_t(row) * size_t(m_cols) + size_t(col)];
    }
    void Set(int row, int col, Page* page) {
        if (row < 0 || row >= m_rows || col < 0 || col >= m_cols) return;
        m_pages[size_t(row) * size_t(m_cols) + size_t(col)] = page;
    }
    const std::vector<ObjectPointer<Page>>& Pages() const { return m_pages; }

    // The grid of a record's counts and its page link IDs; fails the load (with failure as
    // the reason) for counts the data cannot hold.
    void Load(Stream& stream, StreamLink* link, int32_t rows, int32_t cols, const char* failure) {
        if (rows < 0 || cols < 0 || !stream.CanRead(int64_t(rows) * int64_t(cols), 4)) {
            stream.Fail(failure);
            return;
        }
        Resize(rows, cols);
        stream.ReadLinks(rows * cols, link);
    }
    void Link(Stream& stream, StreamLink* link, const Object& owner) {
        for (ObjectPointer<Page>& page : m_pages)
            page = ResolveLink<Page>(stream, link, owner, "page");
    }
    void Register(Stream& stream) const {
        for (const ObjectPointer<Page>& page : m_pages) {
            if (page) page->Register(stream);
        }
    }
    void Save(Stream& stream) const {
        for (const ObjectPointer<Page>& page : m_pages) stream.WriteLinkID(page.Get());
    }
    uint64_t GetDiskUsed() const { return 4 * uint64_t(m_pages.size()); }
    void AppendDumps(StringTree& tree) const {
        for (const ObjectPointer<Page>& page : m_pages) {
            if (page) tree.AppendChild(page->SaveStrings(nullptr));
        }
    }

private:
    int32_t m_rows = 0;
    int32_t m_cols = 0;
    std::vector<ObjectPointer<Page>> m_pages;
};

}  // namespace QOR
