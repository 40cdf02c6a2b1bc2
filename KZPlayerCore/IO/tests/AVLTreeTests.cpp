/*
 * Tests AVLTree through its public nodes, checking both what it stores and how it is shaped.
 * checkInvariants walks the whole tree and is called after inserts and removals, its node count
 * being compared with the tree's own size. Fixed key sequences pin down single rotations, double
 * rotations and predecessor deletion, and a seeded random run compares the tree with std::map. The
 * remaining tests cover floor lookup, walk orders, text output and node helpers.
 */
#include "KZPlayerCore/IO/AVLTree.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

using Tree = AVLTree<int, std::string>;
using NodePtr = Tree::NodePtr;

// Checks order, heights, balance and parent links of the whole tree; returns the node count.
int64_t checkInvariants(const Tree& tree) {
    int64_t count = 0;
    // low and high are exclusive bounds inherited from the ancestors, null where there is none.
    // Comparing with the parent alone would miss a key that sits in the wrong subtree further up.
    std::function<int64_t(const NodePtr&, const NodePtr&, const int*, const int*)> walk =
        [&](const NodePtr& node, const NodePtr& parent, const int* low, const int* high) -> int64_t {
        if (!node) return 0;
        ++count;
        EXPECT_EQ(node->parent.lock(), parent) << "parent link of " << node->key;
        if (low) {
            EXPECT_LT(*low, node->key);
        }
        if (high) {
            EXPECT_LT(node->key, *high);
        }
        int64_t l = walk(node->leftChild, node, low, &node->key);
        int64_t r = walk(node->rightChild, node, &node->key, high);
        EXPECT_EQ(node->height, 1 + std::max(l, r)) << "height of " << node->key;
        EXPECT_LE(std::abs(l - r), 1) << "balance of " << node->key;
        // Returns the stored height, not the computed one, so a wrong height is reported at its
        // own node and the parent is checked against the value the tree itself uses.
        return node->height;
    };
    walk(tree.root, nullptr, nullptr, nullptr);
    return count;
}

std::vector<int> inOrderKeys(const Tree& tree) {
    std::vector<int> keys;
    Tree::doInOrder(tree.root, [&](const NodePtr& n) { keys.push_back(n->key); });
    return keys;
}

// name becomes the suffix of the generated test's name, so it may hold only letters, digits and
// underscores.
struct ShapeCase {
    const char* name;
    std::vector<int> inserts;
    std::string description;
};

class AVLTreeShape : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(AVLTreeShape, InsertOrderGivesBalancedShape) {
    Tree tree;
    for (int k : GetParam().inserts) EXPECT_TRUE(tree.insert(k, "v" + std::to_string(k)));
    EXPECT_EQ(tree.description(), GetParam().description);
    EXPECT_EQ(checkInvariants(tree), tree.size);
}

// The first four cases each unbalance a three-node tree in a different way and must end in the
// same shape. For 3, 1, 2 the node 3 leans left while its child 1 leans right, so it takes two
// rotations to bring 2 to the top. Ascending keys 1 to 7 would form a chain without rebalancing;
// here they fill three levels completely.
INSTANTIATE_TEST_SUITE_P(
    Rotations, AVLTreeShape,
    ::testing::Values(ShapeCase{"rightRight", {1, 2, 3}, "(1) <- 2 -> (3)"},
                      ShapeCase{"leftLeft", {3, 2, 1}, "(1) <- 2 -> (3)"},
                      ShapeCase{"leftRight", {3, 1, 2}, "(1) <- 2 -> (3)"},
                      ShapeCase{"rightLeft", {1, 3, 2}, "(1) <- 2 -> (3)"},
                      ShapeCase{"ascendingSeven", {1, 2, 3, 4, 5, 6, 7}, "((1) <- 2 -> (3)) <- 4 -> ((5) <- 6 -> (7))"},
                      ShapeCase{"single", {5}, "5"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AVLTree, EmptyTreeDescribesItselfAndIgnoresDeletes) {
    Tree tree;
    EXPECT_EQ(tree.description(), "[]");
    tree.remove(4);
    EXPECT_EQ(tree.size, 0);
    EXPECT_FALSE(tree.root);
    EXPECT_FALSE(tree.search(4).has_value());
}

TEST(AVLTree, DuplicateKeyKeepsPayloadAndCountsNodesOnce) {
    Tree tree;
    EXPECT_TRUE(tree.insert(7, "first"));
    EXPECT_TRUE(tree.insert(3, "three"));
    // A refused insert changes neither the payload nor the size.
    EXPECT_FALSE(tree.insert(7, "second"));
    EXPECT_EQ(tree.search(7), "first");
    EXPECT_EQ(tree.size, 2);
    EXPECT_EQ(checkInvariants(tree), 2);
    // With an honest count, removing both keys empties the tree.
    tree.remove(7);
    tree.remove(3);
    EXPECT_EQ(tree.size, 0);
    EXPECT_FALSE(tree.root);
}

TEST(AVLTree, DeleteAbsentKeyFromOneNodeTreeChangesNothing) {
    Tree tree;
    tree.insert(1, "one");
    // The lone root must survive a search that ends beside it without a match.
    tree.remove(2);
    EXPECT_EQ(tree.size, 1);
    EXPECT_EQ(tree.search(1), "one");
}

TEST(AVLTree, DeletingNodeWithTwoChildrenTakesPredecessor) {
    Tree tree;
    for (int k : {20, 10, 30, 5, 15, 40}) tree.insert(k, "v" + std::to_string(k));
    // Root 20 has two children; its in-order predecessor is 15.
    tree.remove(20);
    EXPECT_EQ(tree.root->key, 15);
    // Key and payload have to move together; 15 carrying the payload of 20 would pass the key
    // check alone.
    EXPECT_EQ(tree.root->payload, "v15");
    EXPECT_FALSE(tree.search(20).has_value());
    EXPECT_EQ(tree.search(15), "v15");
    EXPECT_EQ(inOrderKeys(tree), (std::vector<int>{5, 10, 15, 30, 40}));
    EXPECT_EQ(checkInvariants(tree), tree.size);
}

TEST(AVLTree, DeletionWithBalancedSiblingKeepsBalance) {
    // Removing 5 and 15 leaves 20 right-heavy while its right child 30 is
    // itself balanced (25 with 24 below, 35 with 36 below). Only the single
    // rotation keeps every node in balance; the double one leaves 30 at -2.
    Tree tree;
    // These inserts need no rotation. After both removals the left side of 20 has height 1 (just
    // 10) and the right side height 3. One left rotation puts 30 on top, with 20 (holding 10 and
    // 25) on its left and 35 on its right: heights 3 and 2.
    for (int k : {20, 10, 30, 5, 15, 25, 35, 24, 36}) tree.insert(k, "");
    tree.remove(5);
    tree.remove(15);
    EXPECT_EQ(checkInvariants(tree), 7);
    EXPECT_EQ(tree.size, 7);
    EXPECT_EQ(tree.root->key, 30);
}

TEST(AVLTree, RandomOperationsMatchAMap) {
    // The fixed seed makes each run repeat the same operations. With 400 possible keys over 3000
    // steps, many inserts meet a key already present and many removals an absent one.
    std::mt19937 rng(42);
    Tree tree;
    std::map<int, std::string> model;
    for (int i = 0; i < 3000; ++i) {
        int key = static_cast<int>(rng() % 400);
        if (rng() % 3 == 0) {
            tree.remove(key);
            model.erase(key);
        } else {
            bool added = tree.insert(key, std::to_string(i));
            // emplace leaves an existing entry alone and returns false, which is the rule insert
            // follows, so the results and the stored values can be compared directly.
            EXPECT_EQ(added, model.emplace(key, std::to_string(i)).second);
        }
        // Stops at the first step where the sizes part, instead of repeating the failure for the
        // rest of the loop.
        ASSERT_EQ(tree.size, static_cast<int64_t>(model.size()));
    }
    EXPECT_EQ(checkInvariants(tree), tree.size);
    std::vector<int> keys;
    for (const auto& [k, v] : model) {
        keys.push_back(k);
        EXPECT_EQ(tree.search(k), v);
    }
    // std::map iterates in ascending key order, so its keys are the expected in-order walk.
    EXPECT_EQ(inOrderKeys(tree), keys);
    // At most about 1.44 log2(n) levels.
    EXPECT_LE(tree.root->height, 1.45 * std::log2(static_cast<double>(model.size()) + 2) + 1);
}

TEST(AVLTree, FloorFindsTheLargestKeyNotAbove) {
    Tree tree;
    for (int k : {10, 20, 30}) tree.insert(k, "");
    struct Case {
        int input;
        std::optional<int> expected;
    };
    // The inputs cover a key below the smallest (no node), exact matches at 10 and 30, a gap (15
    // falls back to 10) and a key above the largest (99 gives 30).
    for (Case c : {Case{5, std::nullopt}, Case{10, 10}, Case{15, 10}, Case{30, 30}, Case{99, 30}}) {
        auto node = tree.floor(c.input);
        EXPECT_EQ(node ? std::optional<int>(node->key) : std::nullopt, c.expected) << c.input;
    }
}

TEST(AVLTree, WalksVisitInTheirOrders) {
    Tree tree;
    for (int k : {2, 1, 3}) tree.insert(k, "");
    std::vector<int> pre, post;
    Tree::doInPreOrder(tree.root, [&](const NodePtr& n) { pre.push_back(n->key); });
    Tree::doInPostOrder(tree.root, [&](const NodePtr& n) { post.push_back(n->key); });
    EXPECT_EQ(pre, (std::vector<int>{2, 1, 3}));
    EXPECT_EQ(post, (std::vector<int>{1, 3, 2}));
    EXPECT_EQ(inOrderKeys(tree), (std::vector<int>{1, 2, 3}));
    // Walking from a null root must return without calling the visitor.
    Tree::doInOrder(nullptr, [](const NodePtr&) { ADD_FAILURE() << "visited an absent node"; });
}

TEST(AVLTree, TextForms) {
    Tree tree;
    for (int k : {2, 1, 3}) tree.insert(k, "p" + std::to_string(k));
    // Node 1 loses its payload so that the description below has a nil to show.
    tree.root->leftChild->payload.reset();

    ::testing::internal::CaptureStdout();
    // The walk prints the keys and also returns a string, so standard output is captured to check
    // both.
    std::string in = Tree::inorder(tree.root);
    std::string printed = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(printed, "1 \n2 \n3 \n");
    EXPECT_EQ(in, " ()  ()  () ");
    ::testing::internal::CaptureStdout();
    // The returned text holds one " () " per node and no key, which is why all three orders give
    // the same string.
    EXPECT_EQ(Tree::preorder(tree.root), in);
    EXPECT_EQ(Tree::postorder(tree.root), in);
    EXPECT_EQ(Tree::inorder(nullptr), "");
    ::testing::internal::GetCapturedStdout();

    EXPECT_EQ(tree.root->debugDescription(),
              "key: 2, payload: p2, height: 2, left = [key: 1, payload: nil, height: 1, parent: 2], "
              "right = [key: 3, payload: p3, height: 1, parent: 2]");

    ::testing::internal::CaptureStdout();
    tree.display(tree.root);
    // The tree is drawn on its side, right subtree above the root and left below, each node as
    // key:height.
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "\n        (3:1)\nRoot -> (2:2)\n        (1:1)\n");
}

TEST(AVLTree, NodeTestsAndExtremes) {
    Tree tree;
    for (int k : {4, 2, 6, 1, 3}) tree.insert(k, "");
    NodePtr root = tree.root;
    EXPECT_TRUE(root->isRoot());
    EXPECT_FALSE(root->isLeaf());
    EXPECT_TRUE(root->leftChild->isLeftChild());
    EXPECT_FALSE(root->leftChild->isRightChild());
    EXPECT_TRUE(root->rightChild->isRightChild());
    EXPECT_TRUE(root->rightChild->isLeaf());
    EXPECT_EQ(root->minimum()->key, 1);
    EXPECT_EQ(root->maximum()->key, 6);
    // A node without a left child is its own minimum.
    EXPECT_EQ(root->rightChild->minimum(), root->rightChild);

    auto left = Tree::Node::make(1);
    auto right = Tree::Node::make(3);
    // make is given the children and must point their parent links at the new node. Those links
    // are weak, so made has to stay alive for the lock() checks below.
    auto made = Tree::Node::make(2, std::string("x"), left, right, {}, 2);
    EXPECT_EQ(left->parent.lock(), made);
    EXPECT_EQ(right->parent.lock(), made);
    EXPECT_FALSE(Tree::Node::make(9)->payload.has_value());
}

}  // namespace
