#include "controlhost/media/playback_launcher.h"

#include "controlhost/media/worker_texts.h"

#include <memory>
#include <system_error>
#include <thread>

namespace qz::control {

namespace {

class ThreadedSlotWorker final : public SlotWorker {
public:
    ThreadedSlotWorker(WorkerServices& services, uint32_t slot, const Config& config)
        : shared_(std::make_shared<WorkerShared>(config)) {
        thread_ = std::thread([&services, shared = shared_, slot, config] {
            try {
                PlaybackWorker(services, *shared, slot, config).run();
            } catch (...) {
                // Setting up the worker failed (its run has a barrier of its
                // own): it ends here, and the process goes on.
                shared->end_unexpectedly(kWorkerFailedText);
            }
            shared->mark_finished();
        });
    }

    ~ThreadedSlotWorker() override {
        // The control thread joins only finished workers; one dropped while
        // still running is told to stop and waited for.
        if (thread_.joinable()) {
            shared_->request_stop();
            thread_.join();
        }
    }

    MediaStatus status() const override { return shared_->status(); }
    bool finished() const override { return shared_->finished(); }
    void request_stop() override { shared_->request_stop(); }
    bool decide_orientation(bool proceed) override { return shared_->decide_orientation(proceed); }
    void replace_config(const Config& config) override { shared_->replace_config(config); }
    void join() override {
        if (thread_.joinable()) thread_.join();
    }

private:
    std::shared_ptr<WorkerShared> shared_;
    std::thread thread_;
};

}  // namespace

WorkerLauncher::Started PlaybackLauncher::spawn(uint32_t slot, const Config& config) {
    try {
        return std::unique_ptr<SlotWorker>(std::make_unique<ThreadedSlotWorker>(services_, slot, config));
    } catch (const std::system_error&) {
        return std::string(kWorkerFailedText);  // no thread for it
    }
}

}  // namespace qz::control
