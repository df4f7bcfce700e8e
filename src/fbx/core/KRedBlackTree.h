// KRedBlackTree: the toolkit's ordered map, a red-black tree. Every node holds its key, its
// value, its parent, left and right links and its colour. An insertion links the new node
// under the last node visited (left when its key is smaller) and restores the colours by
// recolouring up the tree or by one or two rotations, the root ending black; a removal
// restores them the standard way. A key that is present keeps its node: Insert then answers
// the existing one. Keys are ordered by Less (a strict weak order); two keys are equal when
// neither is less.
#pragma once

#include <cstddef>
#include <utility>

#include "fbx/core/KFbxNew.h"

namespace QOR::Fbx {

template <typename Key> struct KRedBlackLess {
    bool operator()(const Key& a, const Key& b) const { return a < b; }
};

template <typename Key, typename Value, typename Less = KRedBlackLess<Key>> class KRedBlackTree {
public:
    enum EColor {
        eRed = 0,
        eBlack = 1
    };
    struct Node {
        explicit Node(const Key& key) : mKey(key) {}
        Key mKey;
        Value mValue{};
        Node* mParent = nullptr;
        Node* mLeft = nullptr;
        Node* mRight = nullptr;
        EColor mColor = eRed;
    };

    KRedBlackTree() = default;
    KRedBlackTree(const KRedBlackTree&) = delete;
    KRedBlackTree& operator=(const KRedBlackTree&) = delete;
    KRedBlackTree(KRedBlackTree&& other) noexcept { Swap(other); }
    KRedBlackTree& operator=(KRedBlackTree&& other) noexcept {
        Clear();
        Swap(other);
        return *this;
    }
    ~KRedBlackTree() { Clear(); }

    int GetSize() const { return mSize; }
    bool IsEmpty() const { return mSize == 0; }
    Node* GetRoot() const { return mRoot; }

    Node* Find(const Key& key) const {
        Node* node = mRoot;
        while (node) {
            if (mLess(key, node->mKey))
                node = node->mLeft;
            else if (mLess(node->mKey, key))
                node = node->mRight;
            else
                return node;
        }
        return nullptr;
    }

    // The node of the key and whether it is new; {NULL, false} when it cannot be allocated.
    std::pair<Node*, bool> Insert(const Key& key) {
        Node* parent = nullptr;
        Node* node = mRoot;
        bool left = false;
        while (node) {
            parent = node;
            if (mLess(key, node->mKey)) {
                node = node->mLeft;
                left = true;
            } else if (mLess(node->mKey, key)) {
                node = node->mRight;
                left = false;
            } else {
                return {node, false};
            }
        }
        Node* added = KFbxNew<Node>(key);
        if (!added) return {nullptr, false};
        added->mParent = parent;
        if (!parent)
            mRoot = added;
        else if (left)
            parent->mLeft = added;
        else
            parent->mRight = added;
        ++mSize;
        FixInsertion(added);
        return {added, true};
    }

    // The key's value, a default one inserted first when the key is absent; NULL when it
    // cannot be allocated.
    Value* FindOrInsert(const Key& key) {
        Node* node = Insert(key).first;
        return node ? &node->mValue : nullptr;
    }

    // False when the key is absent.
    bool Remove(const Key& key) {
        Node* node = Find(key);
        if (!node) return false;
        RemoveNode(node);
        return true;
    }

    // In key order: the first node, and the one after a node; NULL at the end.
    Node* Minimum() const { return mRoot ? Leftmost(mRoot) : nullptr; }
    static Node* Next(Node* node) {
        if (node->mRight) return Leftmost(node->mRight);
        Node* parent = node->mParent;
        while (parent && node == parent->mRight) {
            node = parent;
            parent = parent->mParent;
        }
        return parent;
    }

    void Clear() {
        // Node by node from the leaves, without recursion.
        Node* node = mRoot;
        while (node) {
            if (node->mLeft) {
                node = node->mLeft;
            } else if (node->mRight) {
                node = node->mRight;
            } else {
                Node* parent = node->mParent;
                if (parent) (parent->mLeft == node ? parent->mLeft : parent->mRight) = nullptr;
                KFbxDelete(node);
                node = parent;
            }
        }
        mRoot = nullptr;
        mSize = 0;
    }

    // node's right child takes its place; node becomes that child's left child.
    void RotateLeft(Node* node) {
        Node* child = node->mRight;
        node->mRight = child->mLeft;
        if (child->mLeft) child->mLeft->mParent = node;
        Replace(node, child);
        child->mLeft = node;
        node->mParent = child;
    }
    // The mirror image.
    void RotateRight(Node* node) {
        Node* child = node->mLeft;
        node->mLeft = child->mRight;
        if (child->mRight) child->mRight->mParent = node;
        Replace(node, child);
        child->mRight = node;
        node->mParent = child;
    }

private:
    static Node* Leftmost(Node* node) {
        while (node->mLeft) node = node->mLeft;
        return node;
    }
    static bool IsRed(const Node* node) { return node && node->mColor == eRed; }

    void Swap(KRedBlackTree& other) {
        std::swap(mRoot, other.mRoot);
        std::swap(mSize, other.mSize);
    }

    // replacement takes node's place under node's parent (or as the root).
    void Replace(Node* node, Node* replacement) {
        Node* parent = node->mParent;
        if (replacement) replacement->mParent = parent;
        if (!parent)
            mRoot = replacement;
        else if (parent->mLeft == node)
            parent->mLeft = replacement;
        else
            parent->mRight = replacement;
    }

    void FixInsertion(Node* node) {
        while (IsRed(node->mParent)) {
            Node* parent = node->mParent;
            Node* grand = parent->mParent;
            const bool parentIsLeft = parent == grand->mLeft;
            Node* uncle = parentIsLeft ? grand->mRight : grand->mLeft;
            if (IsRed(uncle)) {
                parent->mColor = eBlack;
                uncle->mColor = eBlack;
                grand->mColor = eRed;
                node = grand;
                continue;
            }
            if (parentIsLeft) {
                if (node == parent->mRight) {
                    RotateLeft(parent);
                    node = parent;
                    parent = node->mParent;
                }
                RotateRight(grand);
            } else {
                if (node == parent->mLeft) {
                    RotateRight(parent);
                    node = parent;
                    parent = node->mParent;
                }
                RotateLeft(grand);
            }
            parent->mColor = eBlack;
            grand->mColor = eRed;
        }
        mRoot->mColor = eBlack;
    }

    void RemoveNode(Node* node) {
        // The node that leaves its place: node itself, or its successor when it has two
        // children (the successor's key and value then move into node's place by relinking).
        Node* moved = node;
        EColor movedColor = moved->mColor;
        Node* child = nullptr;
        Node* childParent = nullptr;
        if (!node->mLeft) {
            child = node->mRight;
            childParent = node->mParent;
            Replace(node, child);
        } else if (!node->mRight) {
            child = node->mLeft;
            childParent = node->mParent;
            Replace(node, child);
        } else {
            moved = Leftmost(node->mRight);
            movedColor = moved->mColor;
            child = moved->mRight;
            if (moved->mParent == node) {
                childParent = moved;
            } else {
                childParent = moved->mParent;
                Replace(moved, child);
                moved->mRight = node->mRight;
                moved->mRight->mParent = moved;
            }
            Replace(node, moved);
            moved->mLeft = node->mLeft;
            moved->mLeft->mParent = moved;
            moved->mColor = node->mColor;
        }
        KFbxDelete(node);
        --mSize;
        if (movedColor == eBlack) FixRemoval(child, childParent);
    }

    // child (perhaps NULL) carries an extra black below parent.
    void FixRemoval(Node* child, Node* parent) {
        while (child != mRoot && !IsRed(child)) {
            const bool isLeft = child == parent->mLeft;
            Node* sibling = isLeft ? parent->mRight : parent->mLeft;
            if (IsRed(sibling)) {
                sibling->mColor = eBlack;
                parent->mColor = eRed;
                if (isLeft)
                    RotateLeft(parent);
                else
                    RotateRight(parent);
                sibling = isLeft ? parent->mRight : parent->mLeft;
            }
            Node* near = isLeft ? sibling->mLeft : sibling->mRight;
            Node* far = isLeft ? sibling->mRight : sibling->mLeft;
            if (!IsRed(near) && !IsRed(far)) {
                sibling->mColor = eRed;
                child = parent;
                parent = child->mParent;
                continue;
            }
            if (!IsRed(far)) {
                near->mColor = eBlack;
                sibling->mColor = eRed;
                if (isLeft)
                    RotateRight(sibling);
                else
                    RotateLeft(sibling);
                sibling = isLeft ? parent->mRight : parent->mLeft;
                far = isLeft ? sibling->mRight : sibling->mLeft;
            }
            sibling->mColor = parent->mColor;
            parent->mColor = eBlack;
            if (far) far->mColor = eBlack;
            if (isLeft)
                RotateLeft(parent);
            else
                RotateRight(parent);
            child = mRoot;
            break;
        }
        if (child) child->mColor = eBlack;
    }

    Node* mRoot = nullptr;
    int mSize = 0;
    [[no_unique_address]] Less mLess;
};

}  // namespace QOR::Fbx
