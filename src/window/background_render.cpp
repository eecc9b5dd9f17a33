#include "background_render.h"

#include <QMetaObject>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string_view>
#include <utility>

#include "document_reader.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace folvane {
namespace {

// Renders still running when the window that wanted them went. The window doesn't wait for
// them; the process does, at its exit, so none is cut off while the libraries it uses are torn
// down.
struct Strays {
    std::mutex lock;  // also over each job's end: its delivery, or its being dropped for good
    std::condition_variable done;
    int running = 0;
};

Strays& strays() {
    // Never destroyed: a stray may still be finishing while the process exits.
    static Strays* const all = new Strays;
    return *all;
}

void wait_for_strays() {
    Strays& all = strays();
    std::unique_lock<std::mutex> lock(all.lock);
    all.done.wait(lock, [&all] { return all.running == 0; });
}

}  // namespace

struct BackgroundRenders::Job {
    std::atomic<bool> dropped{false};
    bool finished = false;  // under the strays' lock
    bool stray = false;     // under the strays' lock
    // Written by the thread before it posts the delivery, read on the GUI thread after it.
    std::optional<renderer::RenderResult> result;
};

BackgroundRenders::BackgroundRenders() {
    static std::once_flag registered;
    std::call_once(registered, [] {
        std::atexit(wait_for_strays);
#if defined(__GLIBC__)
        // glibc gives each new thread an arena of its own, and what a render frees there is
        // not what the GUI thread's import takes next: a large reload then held the render's
        // peak and the import's at once (2.4 GB against 1.5 GB reloading 33 MB of list items).
        mallopt(M_ARENA_MAX, 1);
#endif
    });
}

BackgroundRenders::~BackgroundRenders() {
    drop();
    Strays& all = strays();
    std::vector<std::thread> finished;
    {
        const std::lock_guard<std::mutex> lock(all.lock);
        for (Worker& worker : _workers) {
            // From here on no thread posts to the mailbox.
            worker.job->dropped = true;
            if (worker.job->finished) {
                finished.push_back(std::move(worker.thread));
            } else {
                worker.job->stray = true;
                ++all.running;
                worker.thread.detach();
            }
        }
    }
    for (std::thread& thread : finished) thread.join();
}

bool BackgroundRenders::start(const QString& path, const std::string& base_dir,
                              std::vector<int> toggled_details, Delivery delivery) {
    drop();
    _reap();
    _delivery = std::move(delivery);
    Request request{path, base_dir, std::move(toggled_details)};
    if (!_workers.empty()) {
        _waiting = std::move(request);
        return true;
    }
    if (_launch(std::move(request))) return true;
    _delivery = nullptr;
    return false;
}

bool BackgroundRenders::_launch(Request request) {
    auto job = std::make_shared<Job>();
    try {
        std::thread thread([this, job, request = std::move(request)] {
            try {
                DocumentText document = read_document(request.path);
                // Dropped while the file was read: the render would be thrown away.
                if (document.utf8 && !job->dropped) {
                    const std::string_view text(document.utf8->constData(),
                                                static_cast<std::size_t>(document.utf8->size()));
                    renderer::RenderResult result = renderer::render_with_details_toggled(
                        text, request.base_dir, request.toggled_details);
                    document.utf8.reset();
                    job->result = std::move(result);
                }
            } catch (...) {
                // Out of memory: as a file that could not be read, the page shown stays.
                job->result.reset();
            }
            Strays& all = strays();
            const std::lock_guard<std::mutex> lock(all.lock);
            // A page thrown away needn't wait in memory for the thread to be joined.
            if (job->dropped) job->result.reset();
            job->finished = true;
            if (job->stray) {
                --all.running;
                all.done.notify_all();
            } else {
                // Not a stray, so the mailbox stands until this is handled or thrown away.
                QMetaObject::invokeMethod(
                    &_mailbox, [this, job] { _finished(job); }, Qt::QueuedConnection);
            }
        });
        _workers.push_back({job, std::move(thread)});
    } catch (...) {
        return false;
    }
    _current = std::move(job);
    return true;
}

void BackgroundRenders::drop() {
    if (_current) _current->dropped = true;
    _current.reset();
    _waiting.reset();
    _delivery = nullptr;
}

void BackgroundRenders::_finished(const std::shared_ptr<Job>& job) {
    _reap();
    if (job == _current && job->result) {
        _current.reset();
        const Delivery delivery = std::exchange(_delivery, nullptr);
        renderer::RenderResult result = std::move(*job->result);
        job->result.reset();
        if (delivery) delivery(std::move(result));
        return;
    }
    job->result.reset();  // the thread is done with it
    if (job == _current) {
        _current.reset();  // nothing to show: the page shown stays
        _delivery = nullptr;
    }
    if (_waiting && _workers.empty()) {
        Request request = std::move(*_waiting);
        _waiting.reset();
        if (!_launch(std::move(request))) _delivery = nullptr;
    }
}

void BackgroundRenders::_reap() {
    std::vector<std::thread> finished;
    {
        const std::lock_guard<std::mutex> lock(strays().lock);
        std::erase_if(_workers, [&finished](Worker& worker) {
            if (!worker.job->finished) return false;
            finished.push_back(std::move(worker.thread));
            return true;
        });
    }
    // Done but for returning.
    for (std::thread& thread : finished) thread.join();
}

}  // namespace folvane
