// Measures the per-superstep message path of one worker, without MPI: posting vertex
// messages and combining them (into planned slots while posting, as PageRank does; or into
// plain lists sorted and folded afterwards, over dense or sparse targets), encoding and decoding a
// message list, and delivering into in-boxes through the id map (contiguous ids, or scattered ids
// walked in id order). Input: V vertices on one worker, each posting D = 8 messages to
// pseudo-random targets (a fixed seed), as PageRank does per edge. Figures are messages per second
// of each stage.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/message_buffer.h"
#include "runtime/serialization.h"
#include "runtime/workers.h"

namespace {

struct Sum final : SumCombiner<double> {};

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

enum PostWay { kListDense = 0, kListSpread = 1, kPlanned = 2, kPlannedAnyCombiner = 3 };

struct AnySum final : Combiner<double> {  // a sum the buffer does not recognise
    void combine(double& a, const double& b) override { a = a + b; }
};

// range(1): kListDense posts into plain lists over a dense id range, kListSpread over the
// whole int range (both sorted and folded afterwards); kPlanned plans the targets and folds while
// posting with the plain sum, and kPlannedAnyCombiner the same through a combiner called per
// message.
void BM_PostCombine(benchmark::State& state) {
    _num_workers = 1;
    const int v = static_cast<int>(state.range(0));
    const PostWay way = static_cast<PostWay>(state.range(1));
    std::vector<int> t = targets(v, 8);
    if (way == kListSpread)
        for (int& id : t) id = static_cast<int>(static_cast<uint32_t>(id) * 2654435761u);
    Sum sum;
    AnySum any;
    global_combiner = way == kPlannedAnyCombiner ? static_cast<Combiner<double>*>(&any) : &sum;
    Buffer buf;
    std::vector<int> handles;
    const bool planned = way == kPlanned || way == kPlannedAnyCombiner;
    if (planned)
        buf.plan_targets(
            [&t](auto&& visit) {
                for (int id : t) visit(id, 0);
            },
            handles);
    auto post_all = [&] {
        if (planned) {
            for (size_t i = 0; i < handles.size(); i += 8)
                buf.post_planned(handles.data() + i, 8, 0.5);
        } else {
            for (int id : t) buf.post_message(id, 0, 0.5);
        }
    };
    post_all();  // untimed: grow the lists once
    buf.combine();
    buf.outboxes[0].clear();
    for (auto _ : state) {
        post_all();
        buf.combine();
        benchmark::DoNotOptimize(buf.outboxes[0].data());
        buf.outboxes[0].clear();
    }
    global_combiner = nullptr;
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * t.size());
}
BENCHMARK(BM_PostCombine)
    ->ArgsProduct({{1 << 14, 1 << 20}, {kListDense, kListSpread, kPlanned, kPlannedAnyCombiner}});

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

// range(1): 0 contiguous ids (the id map is an offset); 1 scattered ids in ascending
// position order, the list in ascending id order as a combined list arrives, one message
// per vertex (the id map is walked in id order); 2 the same list shuffled, so every
// message probes the id map's table.
void BM_Deliver(benchmark::State& state) {
    _num_workers = 1;
    const int v = static_cast<int>(state.range(0));
    const int way = static_cast<int>(state.range(1));
    std::vector<int> ids(v);
    for (int i = 0; i < v; i++)
        ids[i] = way == 0 ? i : static_cast<int>(static_cast<uint32_t>(i) * 2654435761u);
    std::sort(ids.begin(), ids.end());
    std::vector<int> t = targets(v, 8);
    if (way != 0) {
        t = ids;
        if (way == 2)
            for (size_t i = t.size() - 1; i > 0; i--)
                std::swap(t[i], t[static_cast<size_t>(ids[i]) % (i + 1)]);
    }
    std::vector<FakeVertex> storage(v);
    std::vector<FakeVertex*> items(v);
    for (int i = 0; i < v; i++) {
        storage[i].id = ids[i];
        items[i] = &storage[i];
    }
    Buffer buf;
    buf.setup_inboxes(items);
    // One untimed round first: in-boxes keep their storage, so later rounds are the steady state.
    for (int id : t) buf.post_message(id, 0, 0.5);
    buf.exchange();
    buf.inboxes.consume();
    for (auto _ : state) {
        for (int id : t) buf.post_message(id, 0, 0.5);
        buf.exchange();  // one worker: no transfer, delivery only
        buf.inboxes.consume();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * t.size());
}
BENCHMARK(BM_Deliver)->ArgsProduct({{1 << 14, 1 << 20}, {0, 1, 2}});

}  // namespace

BENCHMARK_MAIN();
