#pragma once
// A height-balanced search tree from keys to optional payloads. Public: the
// unbounded preload context keeps its range index in one, and code outside the
// core may use it too. Not thread-safe: the owner serialises every call.
//
// Nodes are reference types: children are owned by their parent, the parent
// link is weak so a subtree never keeps its parent alive.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <type_traits>

namespace avltree_detail {
template <class T>
concept Streamable = requires(std::ostream& os, const T& v) { os << v; };

template <class T>
std::string text(const T& value) {
    if constexpr (Streamable<T>) {
        std::ostringstream os;
        os << value;
        return os.str();
    } else {
        return "<value>";
    }
}
}  // namespace avltree_detail

template <class Key, class Payload>
class TreeNode : public std::enable_shared_from_this<TreeNode<Key, Payload>> {
public:
    using Node = TreeNode<Key, Payload>;
    using NodePtr = std::shared_ptr<Node>;

    std::optional<Payload> payload;
    Key key;
    NodePtr leftChild;
    NodePtr rightChild;
    int64_t height = 1;
    std::weak_ptr<Node> parent;

    // Stores all values and makes the new node the parent of both given children.
    static NodePtr make(Key key, std::optional<Payload> payload, NodePtr leftChild, NodePtr rightChild,
                        std::weak_ptr<Node> parent, int64_t height) {
        auto node = std::shared_ptr<Node>(new Node(std::move(key), std::move(payload)));
        node->leftChild = std::move(leftChild);
        node->rightChild = std::move(rightChild);
        node->parent = std::move(parent);
        node->height = height;
        if (node->leftChild) node->leftChild->parent = node;
        if (node->rightChild) node->rightChild->parent = node;
        return node;
    }
    static NodePtr make(Key key, std::optional<Payload> payload = std::nullopt) {
        return make(std::move(key), std::move(payload), nullptr, nullptr, {}, 1);
    }

    bool isRoot() const { return parent.expired(); }
    bool isLeaf() const { return !leftChild && !rightChild; }
    bool isLeftChild() const {
        auto p = parent.lock();
        return p && p->leftChild.get() == this;
    }
    bool isRightChild() const {
        auto p = parent.lock();
        return p && p->rightChild.get() == this;
    }

    NodePtr minimum() {
        NodePtr node = this->shared_from_this();
        while (node->leftChild) node = node->leftChild;
        return node;
    }
    NodePtr maximum() {
        NodePtr node = this->shared_from_this();
        while (node->rightChild) node = node->rightChild;
        return node;
    }

    std::string description() const {
        std::string out;
        if (leftChild) out += "(" + leftChild->description() + ") <- ";
        out += avltree_detail::text(key);
        if (rightChild) out += " -> (" + rightChild->description() + ")";
        return out;
    }

    std::string debugDescription() const {
        std::string out = "key: " + avltree_detail::text(key) + ", payload: " +
                          (payload ? avltree_detail::text(*payload) : std::string("nil")) +
                          ", height: " + std::to_string(height);
        if (auto p = parent.lock()) out += ", parent: " + avltree_detail::text(p->key);
        if (leftChild) out += ", left = [" + leftChild->debugDescription() + "]";
        if (rightChild) out += ", right = [" + rightChild->debugDescription() + "]";
        return out;
    }

private:
    TreeNode(Key k, std::optional<Payload> p) : payload(std::move(p)), key(std::move(k)) {}
};

template <class Key, class Payload>
class AVLTree {
public:
    using Node = TreeNode<Key, Payload>;
    using NodePtr = std::shared_ptr<Node>;

    NodePtr root;
    // Number of nodes in the tree.
    int64_t size = 0;

    AVLTree() = default;
    AVLTree(const AVLTree&) = delete;
    AVLTree& operator=(const AVLTree&) = delete;
    AVLTree(AVLTree&&) noexcept = default;
    AVLTree& operator=(AVLTree&&) noexcept = default;

    // Adds a node for `key`. A key that is already present keeps its payload and
    // the tree is unchanged; the result says whether a node was added.
    bool insert(const Key& key, std::optional<Payload> payload = std::nullopt) {
        if (!root) {
            root = Node::make(key, std::move(payload));
            size = 1;
            return true;
        }
        NodePtr node = root;
        while (true) {
            if (key < node->key) {
                if (!node->leftChild) {
                    node->leftChild = Node::make(key, std::move(payload), nullptr, nullptr, node, 1);
                    break;
                }
                node = node->leftChild;
            } else if (node->key < key) {
                if (!node->rightChild) {
                    node->rightChild = Node::make(key, std::move(payload), nullptr, nullptr, node, 1);
                    break;
                }
                node = node->rightChild;
            } else {
                return false;
            }
        }
        ++size;
        rebalanceUpFrom(node);
        return true;
    }

    // The payload stored under `input`; absent when there is no such node or its payload is absent.
    std::optional<Payload> search(const Key& input) const {
        NodePtr node = find(input);
        return node ? node->payload : std::nullopt;
    }

    // The node holding `input`, if any.
    NodePtr find(const Key& input) const {
        NodePtr node = root;
        while (node) {
            if (input < node->key) {
                node = node->leftChild;
            } else if (node->key < input) {
                node = node->rightChild;
            } else {
                return node;
            }
        }
        return nullptr;
    }

    // The node with the largest key not greater than `input`, if any.
    NodePtr floor(const Key& input) const {
        NodePtr node = root;
        NodePtr best;
        while (node) {
            if (input < node->key) {
                node = node->leftChild;
            } else {
                best = node;
                if (!(node->key < input)) break;
                node = node->rightChild;
            }
        }
        return best;
    }

    // Removes the node with `key`, if any.
    void remove(const Key& key) {
        NodePtr node = find(key);
        if (!node) return;
        removeNode(node);
        --size;
    }
    // The Swift-facing name; `delete` is a keyword here.
    void delete_(const Key& key) { remove(key); }

    static void doInOrder(const NodePtr& node, const std::function<void(const NodePtr&)>& visit) {
        if (!node) return;
        doInOrder(node->leftChild, visit);
        visit(node);
        doInOrder(node->rightChild, visit);
    }
    static void doInPreOrder(const NodePtr& node, const std::function<void(const NodePtr&)>& visit) {
        if (!node) return;
        visit(node);
        doInPreOrder(node->leftChild, visit);
        doInPreOrder(node->rightChild, visit);
    }
    static void doInPostOrder(const NodePtr& node, const std::function<void(const NodePtr&)>& visit) {
        if (!node) return;
        doInPostOrder(node->leftChild, visit);
        doInPostOrder(node->rightChild, visit);
        visit(node);
    }

    // Prints the subtree sideways (right above left) to standard output.
    void display(const NodePtr& node) const {
        displayAt(node, 0);
        std::cout << "\n";
    }

    // All three walk in order: they print each key on its own line and
    // return the same text.
    static std::string inorder(const NodePtr& node) {
        if (!node) return "";
        std::string left = inorder(node->leftChild);
        std::cout << avltree_detail::text(node->key) << " \n";
        std::string right = inorder(node->rightChild);
        return left + " " + "()" + " " + right;
    }
    static std::string preorder(const NodePtr& node) { return inorder(node); }
    static std::string postorder(const NodePtr& node) { return inorder(node); }

    std::string description() const { return root ? root->description() : "[]"; }
    std::string debugDescription() const { return root ? root->debugDescription() : "[]"; }

private:
    static int64_t heightOf(const NodePtr& node) { return node ? node->height : 0; }
    static void updateHeight(const NodePtr& node) {
        node->height = 1 + std::max(heightOf(node->leftChild), heightOf(node->rightChild));
    }
    static int64_t balanceOf(const NodePtr& node) {
        return heightOf(node->leftChild) - heightOf(node->rightChild);
    }

    static void link(const NodePtr& parent, NodePtr& slot, const NodePtr& child) {
        slot = child;
        if (child) child->parent = parent;
    }

    // Walks from `node` to the root, fixing heights and restructuring every
    // node whose balance factor leaves -1..1.
    void rebalanceUpFrom(NodePtr node) {
        while (node) {
            updateHeight(node);
            int64_t factor = balanceOf(node);
            if (factor >= 2 || factor <= -2) node = restructure(node);
            node = node->parent.lock();
        }
    }

    // Tri-node restructure around the unbalanced node N. A heavy child that is
    // itself balanced takes the single rotation: the double one would leave
    // the lower node out of balance after a removal. Returns the new top.
    NodePtr restructure(const NodePtr& n) {
        NodePtr parent = n->parent.lock();
        NodePtr a, b, c, t0, t1, t2, t3;
        if (balanceOf(n) >= 2) {
            NodePtr l = n->leftChild;
            if (balanceOf(l) >= 0) {  // left-left
                a = n, c = l, b = l->leftChild;
                t0 = b->leftChild, t1 = b->rightChild, t2 = c->rightChild, t3 = a->rightChild;
            } else {  // left-right
                a = n, b = l, c = l->rightChild;
                t0 = b->leftChild, t1 = c->leftChild, t2 = c->rightChild, t3 = a->rightChild;
            }
        } else {
            NodePtr r = n->rightChild;
            if (balanceOf(r) <= 0) {  // right-right
                b = n, c = r, a = r->rightChild;
                t0 = b->leftChild, t1 = c->leftChild, t2 = a->leftChild, t3 = a->rightChild;
            } else {  // right-left
                b = n, a = r, c = r->leftChild;
                t0 = b->leftChild, t1 = c->leftChild, t2 = c->rightChild, t3 = a->rightChild;
            }
        }
        if (!parent) {
            root = c;
            c->parent.reset();
        } else if (parent->leftChild == n) {
            link(parent, parent->leftChild, c);
        } else {
            link(parent, parent->rightChild, c);
        }
        link(c, c->leftChild, b);
        link(c, c->rightChild, a);
        link(b, b->leftChild, t0);
        link(b, b->rightChild, t1);
        link(a, a->leftChild, t2);
        link(a, a->rightChild, t3);
        updateHeight(b);
        updateHeight(a);
        updateHeight(c);
        return c;
    }

    void removeNode(NodePtr x) {
        // A node with children takes over its in-order neighbour's key and
        // payload; that neighbour, further down, is removed instead.
        while (!x->isLeaf()) {
            NodePtr r = x->leftChild ? x->leftChild->maximum() : x->rightChild->minimum();
            x->key = r->key;
            x->payload = r->payload;
            x = r;
        }
        NodePtr parent = x->parent.lock();
        if (!parent) {
            root.reset();
            return;
        }
        if (parent->leftChild == x) {
            parent->leftChild.reset();
        } else if (parent->rightChild == x) {
            parent->rightChild.reset();
        } else {
            std::fputs("Error: tree is invalid.\n", stderr);
            std::abort();
        }
        x->parent.reset();
        rebalanceUpFrom(parent);
    }

    void displayAt(const NodePtr& node, int depth) const {
        if (!node) return;
        displayAt(node->rightChild, depth + 1);
        std::cout << "\n";
        if (node == root) std::cout << "Root -> ";
        for (int i = 0; i < depth; ++i) std::cout << "        ";
        std::cout << "(" << avltree_detail::text(node->key) << ":" << node->height << ")";
        displayAt(node->leftChild, depth + 1);
    }
};
