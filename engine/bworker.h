// The worker of one job in one process, over the application's block and aggregator
// classes. It owns the vertices, blocks, both message buffers and the final-aggregate
// storage, and publishes them in the run state so vertices can post without a reference
// to their worker. An application derives from it and supplies the input and output
// line hooks. The job itself (run) lives in worker_run.h, worker_superstep.h and
// worker_dump.h.
#pragma once

#include <string>
#include <vector>

#include "engine/baggregator.h"
#include "engine/block.h"
#include "engine/bvertex.h"
#include "engine/combiner.h"
#include "engine/message_buffer.h"
#include "engine/run_state_access.h"
#include "engine/worker_params.h"
#include "hdfs/buffered_writer.h"
#include "runtime/run_state.h"
#include "runtime/workers.h"

constexpr int COMPUTE_BLOCKS = 0;
constexpr int COMPUTE_VERTICES = 1;
constexpr int COMPUTE_BOTH = 2;

template <class BlockT, class AggregatorT>
class BWorker {
public:
    typedef typename BlockT::VertexType VertexT;
    typedef typename VertexT::KeyType KeyT;
    typedef typename VertexT::MessageType VMessageT;
    typedef typename BlockT::MessageType BMessageT;
    typedef typename AggregatorT::PartialType PartialT;
    typedef typename AggregatorT::FinalType FinalT;
    typedef VMessageBuffer<VertexT> VBuffer;
    typedef BMessageBuffer<BlockT> BBuffer;

    std::vector<VertexT*> vertices;
    int active_vnum = 0;
    VBuffer* message_buffer;
    std::vector<BlockT*> blocks;
    int active_bnum = 0;
    BBuffer* bmessage_buffer;
    int split_output = 0;
    int compute_mode = COMPUTE_BLOCKS;

    BWorker() {
        message_buffer = new VBuffer();
        global_message_buffer = message_buffer;
        bmessage_buffer = new BBuffer();
        global_bmessage_buffer = bmessage_buffer;
        global_combiner = nullptr;
        global_bcombiner = nullptr;
        global_aggregator = nullptr;
        global_agg = nullptr;
    }

    virtual ~BWorker() {
        for (VertexT* v : vertices) delete v;
        for (BlockT* b : blocks) delete b;
        delete message_buffer;
        delete bmessage_buffer;
        global_message_buffer = nullptr;
        global_bmessage_buffer = nullptr;
        // Freed here, so nothing may read it afterwards; null makes such a read fail loudly.
        delete final_aggregate<FinalT>();
        global_agg = nullptr;
        // The job's last collective call: once any worker is gone, every worker's dump is
        // complete, so the output may be read as a whole.
        worker_barrier();
    }

    BWorker(const BWorker&) = delete;
    BWorker& operator=(const BWorker&) = delete;

    // Turns one input line (writable in place) into a new vertex the worker then owns.
    virtual VertexT* toVertex(char* line) = 0;
    // Appends the vertex's output text, line end included, to the writer.
    virtual void toline(BlockT* b, VertexT* v, BufferedWriter& writer) = 0;
    virtual void blockInit(std::vector<VertexT*>& vertices, std::vector<BlockT*>& blocks) = 0;

    // The combiners and the aggregator are held once, in the run state, where the message
    // buffers and the superstep loop read them; the application keeps them alive until the
    // worker is destroyed.
    void set_combiner(Combiner<VMessageT>* cb) { global_combiner = cb; }
    void set_bcombiner(Combiner<BMessageT>* cb) { global_bcombiner = cb; }
    void set_aggregator(AggregatorT* ag) {
        global_aggregator = ag;
        global_agg = new FinalT;
    }

    void run(const WorkerParams& params);

    // For vertices that send to the same targets every superstep: targets_of(v) gives the
    // listing that v passes to post_to_targets (see plan_vertex_targets in bvertex.h).
    template <class TargetsOf>
    void plan_vertex_targets(TargetsOf targets_of) {
        ::plan_vertex_targets(*message_buffer, vertices, targets_of, planned_slots);
    }

protected:
    // Where the loader is, for the application's error messages: the part file (from the
    // load until run returns), the 1-based number of the line being parsed and its length
    // in bytes. A NUL byte inside a line ends its text early, and only the length shows it;
    // -1 outside the loader.
    const char* load_path = nullptr;
    const char* load_dir = nullptr;  // the job's input directory, while run runs
    long long load_line = 0;
    int load_line_length = -1;

    // Ends the job with one line naming the part file, the line and what is wrong.
    [[noreturn]] void input_error(const char* what) const { input_error_at(load_line, what); }
    [[noreturn]] void input_error_at(long long line, const char* what) const {
        fatal("Malformed input in %s, line %lld: %s\n", load_path ? load_path : "(none)", line,
              what);
    }

    std::vector<int> planned_slots;  // the vertices' planned_slots, in vertex order

    // The message totals of the last superstep, as the master's report shows them.
    long long last_vmsg_total = 0;
    long long last_bmsg_total = 0;

    // What the worker is doing, for the line that exhausted memory leaves.
    enum class JobPhase { Checking, Loading, Supersteps, Dumping };
    JobPhase job_phase = JobPhase::Checking;
    void run_phases(const WorkerParams& params);
    [[noreturn]] void out_of_memory() const;

    void load_graph(const char* path);
    void form_blocks();
    void superstep_loop();
    void vertex_phase(bool wake_all);
    void block_phase(bool wake_all);
    void message_phase(int mode);
    void agg_sync();
    void dump(const WorkerParams& params, const std::string& rank_text);
};

#include "engine/worker_dump.h"
#include "engine/worker_run.h"
#include "engine/worker_superstep.h"
