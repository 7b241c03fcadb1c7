// Storage for the many small objects a worker allocates one by one while it loads (its
// vertices): they are carved out of large chunks in allocation order, so vertices loaded
// one after another sit next to each other in memory, apart from their out-edge lists,
// and the superstep's walk over them reads memory in order. A freed object goes on a free
// list for the next allocation; chunks are kept for the life of the process. Workers run
// single-threaded, like the rest of the run state.
#pragma once

#include <cstddef>
#include <new>
#include <vector>

template <class T>
class ItemPool {
public:
    static void* take(size_t n) {
        if (n != sizeof(T)) return ::operator new(n);  // a derived class: not ours to pool
        State& s = state();
        if (s.free_list != nullptr) {
            Free* f = s.free_list;
            s.free_list = f->next;
            return f;
        }
        if (s.left == 0) {
            s.chunks.push_back(static_cast<Cell*>(::operator new(sizeof(Cell) * kChunk)));
            s.next = s.chunks.back();
            s.left = kChunk;
        }
        s.left--;
        return s.next++;
    }

    static void give(void* p, size_t n) {
        if (p == nullptr) return;
        if (n != sizeof(T)) {
            ::operator delete(p);
            return;
        }
        State& s = state();
        Free* f = static_cast<Free*>(p);
        f->next = s.free_list;
        s.free_list = f;
    }

private:
    static constexpr size_t kChunk = 4096;
    struct Free {
        Free* next;
    };
    union Cell {
        alignas(T) unsigned char bytes[sizeof(T)];
        Free free;
    };
    struct State {
        std::vector<Cell*> chunks;
        Cell* next = nullptr;
        size_t left = 0;
        Free* free_list = nullptr;
    };
    // Never destroyed, so an object freed during the process's exit still has its pool.
    static State& state() {
        static State* s = new State;
        return *s;
    }
};
