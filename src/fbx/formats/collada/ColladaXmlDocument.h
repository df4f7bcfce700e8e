// ColladaXmlDocument: the element tree that the COLLADA reader walks, with the blanks between
// tags left out (Xml::Blanks::DropBetweenTags). A plain document is read by a quick pass of its
// own, whose tree keeps its names, values and texts in the text read and its nodes in a few
// blocks of memory. Plain is: ASCII text (tab, line feed and the printable characters) but for
// attribute values, which may hold any character of XML in UTF-8 (names in other scripts), an
// optional UTF-8 byte order mark and XML declaration (version 1.0, encoding UTF-8), the five
// predefined entities and character references, namespace declarations and prefixed
// attributes, and no document type, comment, CDATA section, processing instruction, carriage
// return or prefixed element. The pass builds the tree libxml2 builds for such a document, as
// the reader sees it: the same elements, texts and attributes without a namespace (a prefixed
// attribute is left out, as no reader lookup finds one). Any other document, and any document
// that is not well formed, is read by libxml2, so its tree and the reason of a failure are the
// library's.
#pragma once

#include <libxml/tree.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <cstddef>
#include <cstring>
#include <memory>
#include <vector>

#include "fbx/core/KString.h"

namespace QOR::Fbx {

class KFile;

class ColladaXmlDocument {
public:
    ColladaXmlDocument() = default;
    ~ColladaXmlDocument();
    ColladaXmlDocument(const ColladaXmlDocument&) = delete;
    ColladaXmlDocument& operator=(const ColladaXmlDocument&) = delete;

    // Reads the file (toolkit path); false with the reason ("line 3: ...") when it cannot be
    // read or parsed. opened, when given, is the file at that path as a reader opened it: the
    // bytes it holds whole are parsed where they are, not read again through the path.
    bool ReadFile(const char* path, KString& reason, KFile* opened = nullptr);
    // The quick pass over a text in memory; false, keeping nothing, for a text it leaves to the
    // library.
    bool ReadQuick(const char* data, size_t size);
    // The root element; NULL when nothing was read.
    xmlNodePtr GetRoot() const { return mRoot; }
    // Whether the tree came from the quick pass.
    bool IsQuick() const { return mRoot && !mLibraryDocument; }
    void Clear();

    // Memory in blocks, freed all at once.
    class Arena {
    public:
        // Blocks after the first are of this size; a piece of more than a quarter of it has a
        // block of its own.
        static constexpr size_t LARGEST_BLOCK = 16u << 10;

        // Pieces are rounded up to 8 bytes; one that fits the current block is taken from it
        // here, any other from a new block.
        void* Allocate(size_t size, bool zeroed = true) {
            size = (size + 7) & ~size_t(7);
            if (size > mCapacity - mUsed || size > LARGEST_BLOCK / 4)
                return AllocateInNewBlock(size, zeroed);
            char* piece = mBlocks.back().get() + mUsed;
            mUsed += size;
            if (zeroed) Zero(piece, size);
            return piece;
        }
        // A zeroed piece for one T.
        template <typename T> T* New() { return static_cast<T*>(Allocate(sizeof(T))); }
        void Clear() { mBlocks.clear(), mLarge.clear(), mUsed = mCapacity = 0; }
        // The size of the first block after a Clear.
        void SetFirstBlock(size_t size) { mFirstBlock = size; }

    private:
        void* AllocateInNewBlock(size_t size, bool zeroed);
        // Zeroes a piece (a multiple of 8 bytes) sixteen bytes a store: a node's few stores
        // cost less than the string instruction a memset of its size may become.
        static void Zero(char* piece, size_t size) {
#if defined(__SSE2__)
            size_t at = 0;
            for (; size - at >= 16; at += 16)
                _mm_storeu_si128(reinterpret_cast<__m128i*>(piece + at), _mm_setzero_si128());
            if (at < size) std::memset(piece + at, 0, size - at);
#else
            std::memset(piece, 0, size);
#endif
        }

        std::vector<std::unique_ptr<char[]>> mBlocks;
        std::vector<std::unique_ptr<char[]>> mLarge;
        size_t mUsed = 0;
        size_t mCapacity = 0;
        size_t mFirstBlock = 4096;
    };

private:
    bool ReadQuick(std::unique_ptr<char[]> text, size_t size);

    xmlDocPtr mLibraryDocument = nullptr;
    // The text the quick pass read, which holds the tree's names, values and texts.
    std::unique_ptr<char[]> mText;
    Arena mArena;
    xmlNodePtr mRoot = nullptr;
};

}  // namespace QOR::Fbx
