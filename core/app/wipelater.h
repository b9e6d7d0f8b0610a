#ifndef BRIMLOCK_CORE_APP_WIPELATER_H
#define BRIMLOCK_CORE_APP_WIPELATER_H

// Wiping and freeing what nothing shows any more, on a thread of its own, so that the main thread
// does not spend its time on it: a sign-out lets every record and row go, 100,000 of them at a large
// database, and the window answers meanwhile. What is handed over is out of every window's reach
// already (the pages show their row without a record at once); only its memory still holds the texts,
// until the work handed over has wiped them, in the order they were handed over.
//
//   WipeLater::Hand([records = std::move(records)] { ... shred and delete them ... });
//   WipeLater::Finish();   // before the process ends, and where a test reads the memory
//
// The work must touch nothing that belongs to the main thread: plain memory, strings and records,
// never a toolkit object that counts its references (a picture), which the main thread lets go first.

#include <cstddef>
#include <functional>

namespace WipeLater {

// Runs work on the wiping thread after everything handed over before it. Without a thread (none can
// be started) it runs here and now.
void Hand(std::function<void()> work);
// The same for work on about that many bytes: handed over from HandOverBytes on, done here and now
// below (a few rows are wiped sooner than a thread is woken, and a test of a small sign-out finds them
// wiped at once).
void HandOrRun(size_t bytes, std::function<void()> work);
constexpr size_t HandOverBytes = 256 * 1024;
// Waits until everything handed over so far has run. The program calls it once its window has gone,
// before the process ends.
void Finish();
// Work handed over that has not ended yet.
size_t Pending();

}  // namespace WipeLater

#endif
