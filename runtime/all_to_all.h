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
    const ScopedTimer communication(COMMUNICATION_TIMER);
    for (int i = 0; i < n; i++) {
        const int p = (i + n - me) % n;
        if (p == me) continue;
        ibinstream out;
        obinstream in;
        if (p > me) {
            {
                const ScopedTimer serialization(SERIALIZATION_TIMER);
                out << data[p];
            }
            {
                const ScopedTimer transfer(TRANSFER_TIMER);
                send_ibinstream(out, p);
                in = recv_obinstream(p);
            }
            const ScopedTimer serialization(SERIALIZATION_TIMER);
            in >> data[p];
        } else {
            {
                const ScopedTimer transfer(TRANSFER_TIMER);
                in = recv_obinstream(p);
            }
            T received;
            {
                const ScopedTimer serialization(SERIALIZATION_TIMER);
                in >> received;
                out << data[p];
            }
            {
                const ScopedTimer transfer(TRANSFER_TIMER);
                send_ibinstream(out, p);
            }
            data[p] = std::move(received);
        }
    }
}
