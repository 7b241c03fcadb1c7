// Measures the per-superstep message path of one worker, without MPI: posting vertex
// messages, combining them (slot fold for dense targets, sort and fold for sparse ones), encoding
// and decoding a message list, and delivering into in-boxes through the id map. Input: V vertices
// on one worker, each posting D messages to pseudo-random targets (a fixed seed), as PageRank does
// per edge. Figures are messages per second of each stage.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "engine/message_buffer.h"
#include "runtime/serialization.h"
#include "runtime/workers.h"

namespace {

struct Sum final : Combiner<double> {
    void combine(double& a, const double& b) override { a = a + b; }
};

struct FakeVertex {
    int id;
};

using Buffer = MessageBuffer<int, double, MessageKind::Vertex>;

std::vector<int> targets(int vertices, int per_vertex) {
    std::vector<int> t(static_cast<size_t>(vertices) * per_vertex);
    uint64_t x = 0x243F6A8885A308D3ull;
    for (int& v : t) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        v = static_cast<int>(x % static_cast<uint64_t>(vertices));
    }
    return t;
}

// range(1) == 1 spreads the targets over the whole id range, so the list is sorted
// instead of folded into one slot per target.
void BM_PostCombine(benchmark::State& state) {
    _num_workers = 1;
    const int v = static_cast<int>(state.range(0));
    std::vector<int> t = targets(v, 8);
    if (state.range(1) == 1)
        for (int& id : t) id = static_cast<int>(static_cast<uint32_t>(id) * 2654435761u);
    Sum sum;
    global_combiner = &sum;
    Buffer buf;
    for (int id : t) buf.post_message(id, 0, 0.5);  // untimed: grow the lists once
    buf.combine();
    buf.outboxes[0].clear();
    for (auto _ : state) {
        for (int id : t) buf.post_message(id, 0, 0.5);
        buf.combine();
        benchmark::DoNotOptimize(buf.outboxes[0].data());
        buf.outboxes[0].clear();
    }
    global_combiner = nullptr;
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * t.size());
}
BENCHMARK(BM_PostCombine)
    ->Args({1 << 14, 0})
    ->Args({1 << 20, 0})
    ->Args({1 << 14, 1})
    ->Args({1 << 20, 1});

void BM_EncodeDecode(benchmark::State& state) {
    const size_t n = static_cast<size_t>(state.range(0));
    std::vector<msgpair<int, double>> list(n, msgpair<int, double>(7, 0.5));
    std::vector<msgpair<int, double>> back;
    for (auto _ : state) {
        ibinstream out;
        out << list;
        char* bytes = new char[out.size()];
        std::memcpy(bytes, out.data(), out.size());
        obinstream in(bytes, out.size());
        in >> back;
        benchmark::DoNotOptimize(back.data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * n);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * (8 + 12 * n));
}
BENCHMARK(BM_EncodeDecode)->Arg(1 << 14)->Arg(1 << 20);

void BM_Deliver(benchmark::State& state) {
    _num_workers = 1;
    const int v = static_cast<int>(state.range(0));
    const std::vector<int> t = targets(v, 8);
    std::vector<FakeVertex> storage(v);
    std::vector<FakeVertex*> items(v);
    for (int i = 0; i < v; i++) {
        storage[i].id = i;
        items[i] = &storage[i];
    }
    Buffer buf;
    buf.setup_inboxes(items);
    // One untimed round first: in-boxes keep their storage, so later rounds are the steady state.
    for (int id : t) buf.post_message(id, 0, 0.5);
    buf.exchange();
    for (auto& box : buf.inboxes) box.clear();
    for (auto _ : state) {
        for (int id : t) buf.post_message(id, 0, 0.5);
        buf.exchange();  // one worker: no transfer, delivery only
        for (auto& box : buf.inboxes) box.clear();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * t.size());
}
BENCHMARK(BM_Deliver)->Arg(1 << 14)->Arg(1 << 20);

}  // namespace

BENCHMARK_MAIN();
