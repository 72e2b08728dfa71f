#include "platform/render/worker_pool.h"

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
    int helpers;       // bodies 1 .. helpers go to the pool's threads
    int started = 0;   // how many of them a thread has taken
    int finished = 0;
};

class WorkerPool {
public:
    static WorkerPool& Shared() {
        // Never destroyed: threads may still be waiting when static objects are torn down at exit.
        static auto* pool = new WorkerPool();
        return *pool;
    }

    void Run(int workers, const std::function<void(int)>& body) {
        if (workers <= 1) {
            body(0);
            return;
        }
        Call call{&body, workers - 1};
        {
            std::lock_guard<std::mutex> lock(mutex_);
            while (static_cast<int>(threads_.size()) < call.helpers) threads_.emplace_back([this] { Serve(); });
            queue_.push_back(&call);
            queued_.fetch_add(1, std::memory_order_release);
            if (sleepers_ > 0) {
                if (call.helpers == 1) wake_.notify_one();
                else wake_.notify_all();
            }
        }
        std::exception_ptr failed;
        try {
            body(0);
        } catch (...) {
            failed = std::current_exception();
        }
        std::unique_lock<std::mutex> lock(mutex_);
        // Bodies nobody took yet are dropped: the caller's body has finished the shared work.
        for (auto it = queue_.begin(); it != queue_.end(); ++it)
            if (*it == &call) {
                queue_.erase(it);
                queued_.fetch_sub(1, std::memory_order_relaxed);
                break;
            }
        done_.wait(lock, [&] { return call.finished == call.started; });
        if (failed) std::rethrow_exception(failed);
    }

private:
    void Serve() {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            if (queue_.empty()) {
                // Renders often come one after another (frames of a sequence, a preview while a
                // slider moves): a thread looks for the next for a moment before it sleeps, so
                // that it need not be woken.
                lock.unlock();
                const auto until = std::chrono::steady_clock::now() + kLookBeforeSleep;
                for (int spins = 0; queued_.load(std::memory_order_acquire) == 0; ++spins) {
                    Pause();
                    if ((spins & 63) == 63 && std::chrono::steady_clock::now() > until) break;
                }
                lock.lock();
                ++sleepers_;
                wake_.wait(lock, [&] { return !queue_.empty(); });
                --sleepers_;
            }
            Call* call = queue_.front();
            const int index = ++call->started;
            if (call->started == call->helpers) {
                queue_.pop_front();
                queued_.fetch_sub(1, std::memory_order_relaxed);
            }
            lock.unlock();
            (*call->body)(index);
            lock.lock();
            if (++call->finished == call->started) done_.notify_all();
        }
    }

    static constexpr std::chrono::microseconds kLookBeforeSleep{50};

    static void Pause() {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
    }

    std::mutex mutex_;
    std::atomic<int> queued_{0};  // calls in the queue, read without the lock while looking
    int sleepers_ = 0;            // threads waiting on wake_
    std::condition_variable wake_, done_;
    std::deque<Call*> queue_;
    std::vector<std::thread> threads_;
};

}  // namespace

void RunOnWorkers(int workers, const std::function<void(int worker)>& body) { WorkerPool::Shared().Run(workers, body); }
