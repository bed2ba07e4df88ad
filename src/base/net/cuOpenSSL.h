#pragma once
// OpenSSL's set-up for the whole process.
//
// By default the library frees its global state from an exit handler. A pooled
// thread that has used the library frees its own per-thread state as it ends,
// and when it ends while exit() runs that handler, the two free the same
// blocks: the process crashes at exit now and then. Set up without the exit
// handler, the library leaves its global state to the end of the process and
// each thread frees only its own. Only the first set-up decides this (curl and
// Qt set the library up their own way later), so it runs at program start-up,
// before main().
//
// Each unit that uses OpenSSL, directly or through curl, calls InitOpenSSL()
// (free after the first call) at its set-up or first use: that links this
// unit, and its start-up run, into every program that uses the library.
void InitOpenSSL();
