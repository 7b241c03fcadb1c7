/* Test-only preload: holds one rank (FINALIZE_HOLD_RANK, by the launcher's PMI_RANK) in
 * MPI_Finalize the way an unlucky finalise over TCP does, so the finalize guard can be
 * shown at work without waiting for the race.
 *   FINALIZE_HOLD=late   the rank keeps answering its peers for a while, so their finalises
 *                        complete and they wait in the launcher's barrier, no longer
 *                        progressing; its own finalise then flushes to them unanswered,
 *                        which only the peers' guards end.
 *   FINALIZE_HOLD=after  the rank finalises and then never returns: only its own guard's
 *                        last resort ends it. */
#define _GNU_SOURCE
#include <mpi.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

/* Keeps MPI progressing for FINALIZE_HOLD_SECONDS (default 2): the peers' finalises
 * complete meanwhile and they wait in the launcher's barrier, no longer progressing. */
static void answer_peers(void) {
    const char* text = getenv("FINALIZE_HOLD_SECONDS");
    const double seconds = text != NULL ? atof(text) : 2.0;
    struct timespec start, now;
    clock_gettime(CLOCK_MONOTONIC, &start);
    do {
        int flag = 0;
        MPI_Iprobe(MPI_ANY_SOURCE, MPI_ANY_TAG, MPI_COMM_WORLD, &flag, MPI_STATUS_IGNORE);
        struct timespec nap = {0, 1000000};
        nanosleep(&nap, NULL);
        clock_gettime(CLOCK_MONOTONIC, &now);
    } while ((double)(now.tv_sec - start.tv_sec) + 1e-9 * (double)(now.tv_nsec - start.tv_nsec) <
             seconds);
}

int MPI_Finalize(void) {
    const char* mode = getenv("FINALIZE_HOLD");
    const char* held = getenv("FINALIZE_HOLD_RANK");
    const char* rank = getenv("PMI_RANK");
    const int hold = mode != NULL && held != NULL && rank != NULL && strcmp(held, rank) == 0;
    if (hold && strcmp(mode, "late") == 0) answer_peers();
    const int result = PMPI_Finalize();
    if (hold && strcmp(mode, "after") == 0)
        for (;;) pause();
    return result;
}
