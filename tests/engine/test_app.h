// A small application for the engine's tests: a vertex, a block, two summing combiners and
// a summing aggregator whose behaviour each test supplies through hooks, and which record
// what the engine handed them. Tests compare the records with a sequential expectation
// after the job, so nothing is asserted while the engine is running.
//
// Input line: "<id> <bid> [<active>]", active 1 by default; the vertex's `line` is its
// 0-based position in the part file, which tells apart vertices that share an id.
#pragma once

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "engine/bworker.h"
#include "runtime/serialization.h"

namespace enginetest {

struct TVertex;
struct TBlock;

struct TVertex final : BVertex<int, double, double> {
    int line = 0;
    void compute(std::vector<double>& messages) override;
};

struct TBlock final : Block<int, TVertex, int> {
    void compute(std::vector<int>& messages, std::vector<TVertex*>& vertices) override;
};

// The final aggregate: the folded sum and how many partial values went into it.
struct SumFinal {
    double sum;
    int parts;
};

inline ibinstream& operator<<(ibinstream& m, const SumFinal& f) { return m << f.sum << f.parts; }
inline obinstream& operator>>(obinstream& m, SumFinal& f) { return m >> f.sum >> f.parts; }

// What one compute saw on entry.
struct ComputeRecord {
    int step;
    char kind;  // 'V' or 'B'
    int id;     // vertex id or block id
    int pos;    // vertex: line in the part file; block: begin
    bool active_on_entry;
    std::vector<double> inbox;
    int global_active;  // global_active_vnum for a vertex, global_active_bnum for a block
    bool agg_set;       // global_agg non-null
    SumFinal agg;       // its value when set
};

struct FormedBlock {
    int bid;
    int begin;
    int size;
    bool active;
    bool operator==(const FormedBlock& o) const {
        return bid == o.bid && begin == o.begin && size == o.size && active == o.active;
    }
};

// What blockInit saw.
struct LoadRecord {
    bool called = false;
    std::vector<int> vertex_ids;
    std::vector<FormedBlock> blocks;
    int global_vnum = -1;
    int global_bnum = -1;
    int step = -1;
};

struct AggEvent {
    int step;
    std::string what;  // init, V, B, final, partial, finish
    double arg;        // V/B: the id; final: the partial value folded in
};

struct Hooks {
    // Default for both: halt.
    std::function<void(TVertex&, std::vector<double>&)> vertex;
    std::function<void(TBlock&, std::vector<int>&, std::vector<TVertex*>&)> block;
    std::function<void(std::vector<TVertex*>&, std::vector<TBlock*>&)> block_init;
    // Called first in the aggregator's init.
    std::function<void()> agg_init;
    // Output text of one vertex; default "<id>\t<value>\n".
    std::function<std::string(const TVertex&)> line;
};

// One test at a time per process, so process-wide state is enough.
inline Hooks& hooks() {
    static Hooks h;
    return h;
}
inline std::vector<ComputeRecord>& records() {
    static std::vector<ComputeRecord> r;
    return r;
}
inline LoadRecord& load_record() {
    static LoadRecord r;
    return r;
}
inline std::vector<AggEvent>& agg_events() {
    static std::vector<AggEvent> e;
    return e;
}

inline void reset_app() {
    hooks() = Hooks();
    records().clear();
    load_record() = LoadRecord();
    agg_events().clear();
}

inline ComputeRecord record_entry(char kind, int id, int pos, bool active, int global_active) {
    ComputeRecord r{global_step_num, kind, id, pos, active, {}, global_active, false, {0.0, 0}};
    if (global_agg != nullptr) {
        r.agg_set = true;
        r.agg = *final_aggregate<SumFinal>();
    }
    return r;
}

inline void TVertex::compute(std::vector<double>& messages) {
    ComputeRecord r = record_entry('V', id, line, active, global_active_vnum);
    r.inbox.assign(messages.begin(), messages.end());
    records().push_back(r);
    if (hooks().vertex)
        hooks().vertex(*this, messages);
    else
        halt();
}

inline void TBlock::compute(std::vector<int>& messages, std::vector<TVertex*>& vertices) {
    ComputeRecord r = record_entry('B', bid, begin, active, global_active_bnum);
    r.inbox.assign(messages.begin(), messages.end());
    records().push_back(r);
    if (hooks().block)
        hooks().block(*this, messages, vertices);
    else
        active = false;
}

struct SumCombiner final : Combiner<double> {
    void combine(double& old, const double& new_msg) override { old += new_msg; }
};

struct IntSumCombiner final : Combiner<int> {
    void combine(int& old, const int& new_msg) override { old += new_msg; }
};

// Sums vertex values and block values; logs every call the engine makes.
class SumAggregator final : public BAggregator<TVertex, TBlock, double, SumFinal> {
public:
    void init() override {
        log("init", 0);
        if (hooks().agg_init) hooks().agg_init();
        sum_ = 0;
        parts_ = 1;
    }
    void stepPartialV(TVertex* v) override {
        log("V", v->id);
        sum_ += v->value;
    }
    void stepPartialB(TBlock* b) override {
        log("B", b->bid);
        sum_ += b->value;
    }
    void stepFinal(double* part) override {
        log("final", *part);
        sum_ += *part;
        parts_++;
    }
    double* finishPartial() override {
        log("partial", sum_);
        return &sum_;
    }
    SumFinal* finishFinal() override {
        log("finish", sum_);
        final_ = {sum_, parts_};
        return &final_;
    }

private:
    double sum_ = 0;
    int parts_ = 0;
    SumFinal final_{0, 0};
    static void log(const char* what, double arg) {
        agg_events().push_back({global_step_num, what, arg});
    }
};

template <class AggregatorT = SumAggregator>
class TWorker final : public BWorker<TBlock, AggregatorT> {
public:
    TVertex* toVertex(char* text) override {
        char* end;
        const long id = std::strtol(text, &end, 10);
        if (end == text) this->input_error("expected a vertex id");
        char* rest;
        const long bid = std::strtol(end, &rest, 10);
        if (rest == end) this->input_error("expected a block id after the vertex id");
        char* tail;
        const long active = std::strtol(rest, &tail, 10);
        TVertex* v = new TVertex;
        v->id = static_cast<int>(id);
        v->bid = static_cast<int>(bid);
        v->wid = _my_rank;
        v->line = static_cast<int>(this->vertices.size());
        v->active = tail == rest || active != 0;
        return v;
    }

    void toline(TBlock*, TVertex* v, BufferedWriter& writer) override {
        std::string text = hooks().line
                               ? hooks().line(*v)
                               : std::to_string(v->id) + "\t" + std::to_string(v->value) + "\n";
        writer.append(text.c_str());
    }

    void blockInit(std::vector<TVertex*>& vs, std::vector<TBlock*>& bs) override {
        LoadRecord& r = load_record();
        r.called = true;
        for (TVertex* v : vs) r.vertex_ids.push_back(v->id);
        for (TBlock* b : bs) r.blocks.push_back({b->bid, b->begin, b->size, b->active});
        r.global_vnum = global_vnum;
        r.global_bnum = global_bnum;
        r.step = global_step_num;
        if (hooks().block_init) hooks().block_init(vs, bs);
    }
};

}  // namespace enginetest
