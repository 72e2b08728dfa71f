#include "platform/render/worker_pool.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace {

struct Call {
    const std::function<void(int)>* body;
    int helpers;      // bodies 1 .. helpers go to the pool's threads
    int started = 0;  // how many of them a thread has taken (under the pool's lock)
    // How many of those have returned, counted without the lock.
    std::atomic<int> finished{0};
};

// A thread that looks for something before it sleeps spends this long at most: renders often come
// one after another (frames of a sequence, a preview while a slider moves), and a thread that is
// still looking need not be woken, nor the caller whose last body is a row from its end.
constexpr std::chrono::microseconds kLookBeforeSleep{50};

void Pause() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

// Spins until `ready()` or until kLookBeforeSleep has passed; whether it became ready. Now and then
// it gives its processor up to any other thread waiting for one: on a busy machine that may be the
// very thread whose row it waits for.
template <class Ready>
bool LookFor(const Ready& ready) {
    const auto until = std::chrono::steady_clock::now() + kLookBeforeSleep;
    for (int spins = 0; !ready(); ++spins) {
        Pause();
        if ((spins & 63) == 63) {
            if (std::chrono::steady_clock::now() > until) return ready();
            std::this_thread::yield();
        }
    }
    return true;
}

class WorkerPool {
public:
    static WorkerPool& Shared() {
        // Never destroyed: threads may still be waiting when static objects are torn down at exit.
        static auto* pool = new WorkerPool();
        return *pool;
    }

    void Start(int threads) {
        std::lock_guard<std::mutex> lock(mutex_);
        while (static_cast<int>(threads_.size()) < threads) threads_.emplace_back([this] { Serve(); });
    }

    void Run(int workers, const std::function<void(int)>& body) {
        if (workers <= 1) {
            body(0);
            return;
        }
        Call call{&body, workers - 1};
        int wake = 0;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            while (static_cast<int>(threads_.size()) < call.helpers) threads_.emplace_back([this] { Serve(); });
            queue_.push_back(&call);
            queued_.fetch_add(1, std::memory_order_release);
            wake = WakesFor(call.helpers);
        }
        // The caller wakes a thread or two and starts on its own share; each thread woken wakes
        // the next ones (Serve). Waking every thread from here would keep the caller in the kernel
        // for a microsecond or more a thread before it did any work, and the woken threads would
        // all queue on the lock at once.
        Wake(wake);
        std::exception_ptr failed;
        try {
            body(0);
        } catch (...) {
            failed = std::current_exception();
        }
        int started;
        {
            // Spun for, not slept on: the threads hold the lock only a moment, and a caller that
            // slept here would wait to be woken long after the lock was free.
            std::unique_lock<std::mutex> lock(mutex_, std::defer_lock);
            Take(lock);
            // Bodies nobody took yet are dropped: the caller's body has finished the shared work.
            for (auto it = queue_.begin(); it != queue_.end(); ++it)
                if (*it == &call) {
                    queue_.erase(it);
                    queued_.fetch_sub(1, std::memory_order_relaxed);
                    break;
                }
            started = call.started;  // no body starts once the call has left the queue
        }
        auto allReturned = [&] { return call.finished.load(std::memory_order_seq_cst) == started; };
        if (!LookFor(allReturned)) {
            // A thread that returns tells a caller only when it sees one asleep (Finish): the count
            // is raised before `finished` is looked at, and each side's change comes before what it
            // reads, so either the caller sees the last return or the last thread sees the caller.
            std::unique_lock<std::mutex> lock(mutex_, std::defer_lock);
            Take(lock);
            callersAsleep_.fetch_add(1, std::memory_order_seq_cst);
            done_.wait(lock, allReturned);
            callersAsleep_.fetch_sub(1, std::memory_order_relaxed);
        }
        if (failed) std::rethrow_exception(failed);
    }

private:
    // A thread woken passes the wake on to this many others, so that n threads are running after
    // about log2(n) wake-ups rather than n one after another.
    static constexpr int kWakesPerThread = 2;

    // How many threads to wake for `untaken` bodies: of those asleep, the ones not already woken.
    // Under the lock; the count is then owed until the woken threads have come back from waiting.
    int WakesFor(int untaken) {
        const int wake = std::max(0, std::min({kWakesPerThread, untaken, sleepers_ - wakesOwed_}));
        wakesOwed_ += wake;
        return wake;
    }

    // Wakes `count` threads waiting for a call (without the lock held, so that a woken thread does
    // not at once wait for it).
    void Wake(int count) {
        for (int i = 0; i < count; ++i) wake_.notify_one();
    }

    // Takes the lock, spinning a while before sleeping on it: the threads that look for a call all
    // see it at once, and those that finish a render's last rows do so together, each holding the
    // lock a moment; a thread that slept on it would have to be woken.
    static void Take(std::unique_lock<std::mutex>& lock) {
        for (int spins = 0; !lock.try_lock(); ++spins) {
            if (spins == kSpinsForTheLock) {
                lock.lock();
                return;
            }
            Pause();
        }
    }
    static constexpr int kSpinsForTheLock = 2000;

    // A body of `call` has returned. Without the lock: the threads of a render finish together, and
    // each taking the lock in turn to say so kept the caller waiting for the last of them.
    void Finish(Call* call, std::unique_lock<std::mutex>& lock) {
        call->finished.fetch_add(1, std::memory_order_seq_cst);  // the call may be gone from here on
        if (callersAsleep_.load(std::memory_order_seq_cst) == 0) return;
        // Taken and given back before telling, so that a caller between its look at `finished`
        // and its wait is not told too early.
        Take(lock);
        lock.unlock();
        done_.notify_all();
    }

    void Serve() {
        std::unique_lock<std::mutex> lock(mutex_, std::defer_lock);
        for (;;) {
            LookFor([&] { return queued_.load(std::memory_order_acquire) != 0; });
            Take(lock);
            if (queue_.empty()) {
                ++sleepers_;
                // Each return from the wait pays one wake owed, whether or not a call is left for
                // this thread (a woken thread that finds none waits again).
                while (queue_.empty()) {
                    wake_.wait(lock);
                    if (wakesOwed_ > 0) --wakesOwed_;
                }
                --sleepers_;
            }
            Call* call = queue_.front();
            const int index = ++call->started;
            if (call->started == call->helpers) {
                queue_.pop_front();
                queued_.fetch_sub(1, std::memory_order_relaxed);
            }
            // Bodies still untaken: this thread passes the wake on before it starts its own.
            int untaken = 0;
            for (const Call* c : queue_) untaken += c->helpers - c->started;
            const int wake = WakesFor(untaken);
            lock.unlock();
            Wake(wake);
            (*call->body)(index);
            Finish(call, lock);
        }
    }

    std::mutex mutex_;
    std::atomic<int> queued_{0};  // calls in the queue, read without the lock while looking
    std::atomic<int> callersAsleep_{0};  // callers waiting on done_
    int sleepers_ = 0;            // threads waiting on wake_
    int wakesOwed_ = 0;           // of them, those told to wake that have not yet
    std::condition_variable wake_, done_;
    std::deque<Call*> queue_;
    std::vector<std::thread> threads_;
};

}  // namespace

void RunOnWorkers(int workers, const std::function<void(int worker)>& body) { WorkerPool::Shared().Run(workers, body); }

void StartWorkers(int workers) { WorkerPool::Shared().Start(workers - 1); }
