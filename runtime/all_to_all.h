// The all-to-all exchange of one list per pair of workers. Workers pair up in n rounds
// (partner (i + n - me) mod n in round i); within a pair the lower rank sends first, so
// blocking sends and receives never wait on each other and no barrier is needed.
#pragma once

#include <utility>
#include <vector>

#include "runtime/serialization.h"
#include "runtime/timers.h"
#include "runtime/transfer.h"
#include "runtime/workers.h"

// On return data[p] holds what worker p addressed to this worker; data[_my_rank] is untouched.
template <class T>
void all_to_all(std::vector<T>& data) {
    const int n = _num_workers;
    const int me = _my_rank;
    start_timer(COMMUNICATION_TIMER);
    for (int i = 0; i < n; i++) {
        const int p = (i + n - me) % n;
        if (p == me) continue;
        if (p > me) {
            ibinstream out;
            start_timer(SERIALIZATION_TIMER);
            out << data[p];
            stop_timer(SERIALIZATION_TIMER);
            start_timer(TRANSFER_TIMER);
            send_ibinstream(out, p);
            stop_timer(TRANSFER_TIMER);
            start_timer(TRANSFER_TIMER);
            obinstream in = recv_obinstream(p);
            stop_timer(TRANSFER_TIMER);
            start_timer(SERIALIZATION_TIMER);
            in >> data[p];
            stop_timer(SERIALIZATION_TIMER);
        } else {
            start_timer(TRANSFER_TIMER);
            obinstream in = recv_obinstream(p);
            stop_timer(TRANSFER_TIMER);
            T received;
            ibinstream out;
            start_timer(SERIALIZATION_TIMER);
            in >> received;
            out << data[p];
            stop_timer(SERIALIZATION_TIMER);
            start_timer(TRANSFER_TIMER);
            send_ibinstream(out, p);
            stop_timer(TRANSFER_TIMER);
            data[p] = std::move(received);
        }
    }
    stop_timer(COMMUNICATION_TIMER);
}
