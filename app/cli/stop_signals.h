// How the program ends when told to stop (SIGINT, SIGTERM, SIGHUP). The handler only passes the
// signal on to a thread of its own, which stops in ordinary code and in this order: no file is renamed
// into place any more and those being renamed finish, then unfinished files and scratch folders are
// removed, then a sequence says which frames it kept (exactly those on disk) and exits 130; anything
// else ends by the signal, as a program without handlers would.
#pragma once

// Before the verb runs, once, while the program has a single thread.
void InstallStopHandlers();

// After the verb, before the program says how it went and exits: when a stop is already under way,
// waits for it to end the program (the run's own end would race its line); a stop that comes
// later ends the program by the signal at once.
void RunIsOver();
