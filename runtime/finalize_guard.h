// A bound on the end of MPI_Finalize for a job that has completed: every part file closed
// and the final barrier passed. MPICH 4.0's UCX finalise can leave a rank spinning forever
// in a flush to a peer that already waits, deaf, in the launcher's final barrier; this
// guard makes such a rank's peers end it. It is armed only after the job's last collective.
#pragma once

// Remembers the sockets the process holds before MPI starts (the launcher's among them),
// which the guard never touches. Called before MPI_Init.
void finalize_guard_note_inherited();

// Starts the guard on the thread that then calls MPI_Finalize; the process ends with
// exit_status if MPI_Finalize does not return within the bound.
void finalize_guard_arm(int exit_status);

// Stops the guard once MPI_Finalize has returned.
void finalize_guard_disarm();
