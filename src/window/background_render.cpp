#include "background_render.h"

#include <QMetaObject>
#include <atomic>
#include <optional>
#include <string_view>
#include <utility>

#include "document_reader.h"

namespace folvane {

struct BackgroundRenders::Job {
    std::atomic<bool> dropped{false};
    std::atomic<bool> finished{false};
    // Written by the thread before it posts the delivery, read on the GUI thread after it.
    std::optional<renderer::RenderResult> result;
};

BackgroundRenders::BackgroundRenders() = default;

BackgroundRenders::~BackgroundRenders() {
    drop();
    for (Worker& worker : _workers) {
        worker.job->dropped = true;
        worker.thread.join();
    }
}

bool BackgroundRenders::start(const QString& path, const std::string& base_dir,
                              std::vector<int> toggled_details, Delivery delivery) {
    drop();
    _reap();
    auto job = std::make_shared<Job>();
    try {
        std::thread thread([this, job, path, base_dir, toggled = std::move(toggled_details)] {
            try {
                DocumentText document = read_document(path);
                // Dropped while the file was read: the render would be thrown away.
                if (document.utf8 && !job->dropped) {
                    const std::string_view text(document.utf8->constData(),
                                                static_cast<std::size_t>(document.utf8->size()));
                    renderer::RenderResult result =
                        renderer::render_with_details_toggled(text, base_dir, toggled);
                    document.utf8.reset();
                    job->result = std::move(result);
                }
            } catch (...) {
                // Out of memory: as a file that could not be read, the page shown stays.
                job->result.reset();
            }
            const bool deliver = job->result.has_value() && !job->dropped;
            // A page thrown away needn't wait in memory for the thread to be joined.
            if (!deliver) job->result.reset();
            job->finished = true;
            if (deliver) {
                QMetaObject::invokeMethod(
                    &_mailbox, [this, job] { _deliver(job); }, Qt::QueuedConnection);
            }
        });
        _workers.push_back({job, std::move(thread)});
    } catch (...) {
        return false;
    }
    _current = std::move(job);
    _delivery = std::move(delivery);
    return true;
}

void BackgroundRenders::drop() {
    if (_current) _current->dropped = true;
    _current.reset();
    _delivery = nullptr;
}

void BackgroundRenders::_deliver(const std::shared_ptr<Job>& job) {
    if (job != _current || !job->result) {
        job->result.reset();  // the thread is done with it
        return;
    }
    _current.reset();
    const Delivery delivery = std::exchange(_delivery, nullptr);
    renderer::RenderResult result = std::move(*job->result);
    job->result.reset();
    _reap();
    if (delivery) delivery(std::move(result));
}

void BackgroundRenders::_reap() {
    std::erase_if(_workers, [](Worker& worker) {
        if (!worker.job->finished) return false;
        // Done but for posting its delivery, at most.
        worker.thread.join();
        return true;
    });
}

}  // namespace folvane
