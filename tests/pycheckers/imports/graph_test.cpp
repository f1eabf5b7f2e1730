#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "pycheckers/imports/graph.h"

namespace vexorin {
namespace {

using Cycles = std::vector<std::vector<std::uint32_t>>;
using Edges = std::vector<std::pair<std::uint32_t, std::uint32_t>>;

// Vertices named so that byte-wise order is not id order; every vertex with an edge
// is a key, in the order given.
ImportSearchGraph search_graph(std::uint32_t vertices, const Edges& edges,
                               const std::vector<std::uint32_t>& key_order) {
    ImportSearchGraph g;
    for (std::uint32_t v = 0; v < vertices; ++v)
        g.names.push_back("m" + std::to_string((v * 7919) % 1009) + "_" + std::to_string(v));
    g.edges.resize(vertices);
    for (auto [from, to] : edges)
        g.edges[from].push_back(to);
    std::vector<std::uint32_t> by_name(vertices);
    for (std::uint32_t v = 0; v < vertices; ++v)
        by_name[v] = v;
    std::sort(by_name.begin(), by_name.end(),
              [&](std::uint32_t a, std::uint32_t b) { return g.names[a] < g.names[b]; });
    g.rank.resize(vertices);
    for (std::uint32_t r = 0; r < vertices; ++r)
        g.rank[by_name[r]] = r;
    for (std::uint32_t v : key_order)
        if (!g.edges[v].empty())
            g.keys.push_back(v);
    return g;
}

// The search as plainly stated: from every key a walk with its own visited set.
void reference_walk(const ImportSearchGraph& g, std::vector<std::uint32_t>& path,
                    std::vector<bool>& visited, Cycles& result, std::uint32_t v) {
    if (auto at = std::find(path.begin(), path.end(), v); at != path.end()) {
        std::vector<std::uint32_t> cycle(at + 1, path.end());
        cycle.push_back(v);
        auto smallest = std::min_element(cycle.begin(), cycle.end(),
                                         [&](auto a, auto b) { return g.rank[a] < g.rank[b]; });
        std::rotate(cycle.begin(), smallest, cycle.end());
        if (std::find(result.begin(), result.end(), cycle) == result.end())
            result.push_back(cycle);
        return;
    }
    path.push_back(v);
    for (std::uint32_t w : g.edges[v])
        if (!visited[w]) {
            reference_walk(g, path, visited, result, w);
            visited[w] = true;
        }
    path.pop_back();
}

Cycles reference_cycles(const ImportSearchGraph& g) {
    Cycles result;
    for (std::uint32_t key : g.keys) {
        std::vector<std::uint32_t> path;
        std::vector<bool> visited(g.names.size(), false);
        reference_walk(g, path, visited, result, key);
    }
    return result;
}

void add_ring(Edges& edges, std::uint32_t first, std::uint32_t size) {
    for (std::uint32_t i = 0; i < size; ++i)
        edges.push_back({first + i, first + (i + 1) % size});
}

struct Shape {
    const char* name;
    std::uint32_t vertices;
    Edges edges;
    std::vector<std::uint32_t> first_keys = {}; // the first key order tried; default by id
};

std::vector<Shape> shapes() {
    std::vector<Shape> out;
    {
        Shape s{"ring", 12, {}};
        add_ring(s.edges, 0, 12);
        out.push_back(s);
    }
    {
        // Two rings through vertex 0: its two edges out break the chains there.
        Shape s{"two rings sharing a vertex", 9, {}};
        for (auto [a, b] : Edges{{0, 1}, {1, 2}, {2, 3}, {3, 0}, {0, 4}, {4, 5}, {5, 6}, {6, 0}})
            s.edges.push_back({a, b});
        s.edges.push_back({7, 8});
        out.push_back(s);
    }
    {
        Shape s{"ring with chords", 10, {}};
        add_ring(s.edges, 0, 10);
        for (auto e : Edges{{2, 7}, {8, 3}, {5, 1}})
            s.edges.push_back(e);
        out.push_back(s);
    }
    {
        // A chain of modules leading into a ring, and out of the ring into another.
        Shape s{"chain into rings", 14, {}};
        for (std::uint32_t i = 0; i < 4; ++i)
            s.edges.push_back({i, i + 1});
        add_ring(s.edges, 4, 5);
        s.edges.push_back({6, 9});
        add_ring(s.edges, 9, 5);
        out.push_back(s);
    }
    {
        // Every vertex of a ring also imports vertex 8 of a component that has
        // several ways in; its other vertices are keys of their own.
        Shape s{"ring above a knot", 12, {}};
        add_ring(s.edges, 0, 8);
        for (std::uint32_t i = 0; i < 8; ++i)
            s.edges.push_back({i, 8});
        for (auto e : Edges{{8, 9}, {9, 8}, {8, 10}, {10, 8}, {10, 11}, {11, 9}})
            s.edges.push_back(e);
        out.push_back(s);
    }
    {
        // A knot of cycles searched from one vertex before a ring reaches it twice,
        // first by that vertex: the second way in must find it visited.
        Shape s{"ring into a searched knot", 8, {}, {0, 4, 5, 6, 7, 1, 2, 3}};
        for (auto e : Edges{{0, 1}, {1, 0}, {0, 2}, {2, 0}, {2, 3}, {3, 1}, {4, 0}, {6, 2}})
            s.edges.push_back(e);
        add_ring(s.edges, 4, 4);
        out.push_back(s);
    }
    {
        // Edges to vertices that are no key, both ways of a pair, and a self edge.
        Shape s{"pairs and leaves", 8, {}};
        for (auto e : Edges{{0, 1}, {1, 0}, {1, 6}, {2, 3}, {3, 2}, {2, 7}, {4, 4}, {5, 4}})
            s.edges.push_back(e);
        out.push_back(s);
    }
    return out;
}

TEST(ImportCycles, SameCyclesInTheSameOrderAsAWalkFromEveryKey) {
    std::mt19937 rng(20261217);
    for (const Shape& shape : shapes()) {
        std::vector<std::uint32_t> keys = shape.first_keys;
        if (keys.empty())
            for (std::uint32_t v = 0; v < shape.vertices; ++v)
                keys.push_back(v);
        // Key order decides which walk meets a cycle first: several orders per shape,
        // each also with the edge lists reordered.
        for (int order = 0; order < 12; ++order) {
            Edges edges = shape.edges;
            if (order > 0) {
                std::shuffle(keys.begin(), keys.end(), rng);
                std::shuffle(edges.begin(), edges.end(), rng);
            }
            const ImportSearchGraph g = search_graph(shape.vertices, edges, keys);
            const Cycles expected = reference_cycles(g);
            EXPECT_FALSE(expected.empty()) << shape.name;
            EXPECT_EQ(find_import_cycles(g), expected) << shape.name << ", order " << order;
        }
    }
}

TEST(ImportCycles, RandomGraphsMatchAWalkFromEveryKey) {
    std::mt19937 rng(4242);
    for (int round = 0; round < 3000; ++round) {
        const std::uint32_t vertices = 2 + rng() % 24;
        // Sparse graphs have long chains, dense ones many cycles per walk.
        const std::uint32_t per_mille = std::vector<std::uint32_t>{30, 80, 150, 300}[round % 4];
        Edges edges;
        for (std::uint32_t a = 0; a < vertices; ++a) {
            if (round % 3 == 0)
                edges.push_back({a, (a + 1) % vertices});
            for (std::uint32_t b = 0; b < vertices; ++b)
                if (a != b && (round % 3 != 0 || b != (a + 1) % vertices) &&
                    rng() % 1000 < per_mille)
                    edges.push_back({a, b});
        }
        std::shuffle(edges.begin(), edges.end(), rng);
        std::vector<std::uint32_t> keys(vertices);
        for (std::uint32_t v = 0; v < vertices; ++v)
            keys[v] = v;
        std::shuffle(keys.begin(), keys.end(), rng);
        const ImportSearchGraph g = search_graph(vertices, edges, keys);
        ASSERT_EQ(find_import_cycles(g), reference_cycles(g)) << "round " << round;
    }
}

} // namespace
} // namespace vexorin
