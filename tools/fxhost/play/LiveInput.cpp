// The input thread: a FrameSource read on its own clock, or in order.
#include "LiveInput.h"

#include "ImageIO.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace fxhost {

namespace {

// Frames decoded ahead in a deterministic run.
constexpr size_t kAhead = 3;
// How long Close waits for a thread held up in its source (a camera that
// stopped delivering); after that the thread is left to end with the process.
constexpr auto kStopWait = std::chrono::seconds(2);

using Clock = std::chrono::steady_clock;

}  // namespace

struct LiveInput::State {
    LiveInputSpec spec;
    FrameSource source;
    std::thread thread;

    std::mutex mutex;
    std::condition_variable changed;
    bool stop = false, finished = false, paused = false;
    std::string error;  // the source failed
    // Live: the newest frame and whether it is new.
    std::vector<uint8_t> latest;
    bool fresh = false;
    // Deterministic: frames ahead, from frame `nextIndex` - queue size on.
    std::deque<std::vector<uint8_t>> queue;
    int taken = 0;

    // Waits until the source's clock reaches `seconds`, or a stop. The clock
    // runs only while not paused. false on stop.
    bool WaitForClock(double seconds, double* clock, Clock::time_point* last) {
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            const Clock::time_point now = Clock::now();
            if (!paused) *clock += std::chrono::duration<double>(now - *last).count();
            *last = now;
            if (stop) return false;
            if (*clock >= seconds) return true;
            const double wait = paused ? 0.05 : std::min(0.05, seconds - *clock);
            changed.wait_for(lock, std::chrono::duration<double>(wait));
        }
    }

    void Publish(std::vector<uint8_t>* frame) {
        std::lock_guard<std::mutex> lock(mutex);
        latest.swap(*frame);
        fresh = true;
    }

    void Fail(const std::string& text) {
        std::lock_guard<std::mutex> lock(mutex);
        error = text;
        changed.notify_all();
    }

    void RunDeterministic() {
        for (int index = 0;; ++index) {
            {
                std::unique_lock<std::mutex> lock(mutex);
                changed.wait(lock, [&] { return stop || queue.size() < kAhead; });
                if (stop) return;
            }
            std::vector<uint8_t> frame;
            std::string failure;
            if (!source.Next(index, &frame, &failure)) return Fail(failure);
            std::lock_guard<std::mutex> lock(mutex);
            queue.push_back(std::move(frame));
            changed.notify_all();
        }
    }

    void RunLive() {
        double clock = 0.0;
        Clock::time_point last = Clock::now();
        const FrameSource::Kind kind = source.GetKind();
        for (int index = 0;; ++index) {
            std::vector<uint8_t> frame;
            std::string failure;
            if (kind == FrameSource::Kind::Camera) {
                // As the camera delivers; dropped while paused.
                if (!source.Next(index, &frame, &failure)) return Fail(failure);
                std::lock_guard<std::mutex> lock(mutex);
                if (stop) return;
                if (!paused) {
                    latest.swap(frame);
                    fresh = true;
                }
                continue;
            }
            if (!WaitForClock(index / kPlayFps, &clock, &last)) return;
            if (!source.Next(index, &frame, &failure)) return Fail(failure);
            Publish(&frame);
            if (kind == FrameSource::Kind::Still) {
                // One frame is all there is.
                std::unique_lock<std::mutex> lock(mutex);
                changed.wait(lock, [&] { return stop; });
                return;
            }
        }
    }

    void Run() {
        if (spec.deterministic) RunDeterministic();
        else RunLive();
        std::lock_guard<std::mutex> lock(mutex);
        finished = true;
        changed.notify_all();
    }
};

LiveInput::LiveInput() = default;

LiveInput::~LiveInput() { Close(); }

bool LiveInput::Open(const LiveInputSpec& spec, std::string* error) {
    Close();
    auto state = std::make_shared<State>();
    state->spec = spec;
    bool opened = false;
    if (!spec.camera.empty()) {
        std::string format, argument;
        CameraInput(spec.camera, &format, &argument);
        opened = state->source.OpenCamera(format, argument, spec.width, spec.height, error, spec.ffmpegMessages);
    } else {
        opened = state->source.Open(spec.input, spec.width, spec.height, kPlayFps, error, spec.ffmpegMessages);
    }
    if (!opened) return false;
    state->thread = std::thread([state] { state->Run(); });
    state_ = std::move(state);
    return true;
}

bool LiveInput::Next(int index, std::vector<uint8_t>* rgba, std::string* error) {
    State& state = *state_;
    std::unique_lock<std::mutex> lock(state.mutex);
    if (index != state.taken) {
        *error = "input frame " + std::to_string(index) + " asked for out of order";
        return false;
    }
    state.changed.wait(lock, [&] { return !state.queue.empty() || !state.error.empty() || state.finished; });
    if (state.queue.empty()) {
        *error = state.error.empty() ? "the input ended" : state.error;
        return false;
    }
    rgba->swap(state.queue.front());
    state.queue.pop_front();
    ++state.taken;
    state.changed.notify_all();
    return true;
}

bool LiveInput::Latest(std::vector<uint8_t>* rgba, bool* fresh, std::string* error) {
    State& state = *state_;
    std::lock_guard<std::mutex> lock(state.mutex);
    *fresh = state.fresh;
    if (state.fresh) {
        rgba->swap(state.latest);
        state.fresh = false;
    }
    if (!state.error.empty()) {
        *error = state.error;
        return false;
    }
    return true;
}

void LiveInput::SetPaused(bool paused) {
    if (!state_) return;
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->paused = paused;
    state_->changed.notify_all();
}

std::string LiveInput::ConversionNote() const { return state_ ? state_->source.ConversionNote() : std::string(); }

void LiveInput::Close() {
    if (!state_) return;
    std::shared_ptr<State> state = std::move(state_);
    std::unique_lock<std::mutex> lock(state->mutex);
    state->stop = true;
    state->changed.notify_all();
    const bool ended = state->changed.wait_for(lock, kStopWait, [&] { return state->finished; });
    lock.unlock();
    if (ended) {
        state->thread.join();
        state->source.Close();
    } else {
        // Held up reading a source that stopped delivering: the thread keeps
        // its state alive and ends when the source does or with the process.
        state->thread.detach();
    }
}

}  // namespace fxhost
