/*
 * Runs one HTTP(S) GET at a time through a QNetworkAccessManager and streams the body either into
 * a QSaveFile or into memory. Start builds a Job holding the reply, the destination and the
 * callbacks, then wires four reply signals to lambdas that share that Job through a raw pointer.
 * The finished lambda picks the outcome, commits or discards the file, moves an in-memory body
 * into lastBody_ and destroys the Job before it raises the finished event. Download and Fetch wrap
 * Start and spin the event loop until that event arrives, and Start ends any running download
 * first.
 */
#include "net/Download.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSaveFile>
#include <QUrl>

namespace net {

// State of the one running download, owned by job_; the signal lambdas reach it through a raw
// pointer that stays valid until the finished lambda resets job_.
struct Downloader::Job {
    QPointer<QNetworkReply> reply;
    std::unique_ptr<QSaveFile> file;  // null: the body is kept in memory
    QByteArray body;
    DownloadEvents events;
    // metaDataChanged can fire more than once, for example once per redirect, so this flag keeps
    // the connected event to a single call.
    bool connected = false;
    bool writeFailed = false;
    bool tooLong = false;
    // Counts every byte read so far, including the chunk that crosses maxBytes_, and is checked
    // before that chunk is stored.
    int64_t received = 0;
};

namespace {
bool IsHttpUrl(const QUrl& url) {
    return url.isValid() && (url.scheme() == "http" || url.scheme() == "https") && !url.host().isEmpty();
}
}  // namespace

Downloader::Downloader() : manager_(std::make_unique<QNetworkAccessManager>()) {}

Downloader::~Downloader() {
    if (job_ && job_->reply) {
        // abort emits finished, and disconnecting first stops the lambdas, which use this and the
        // Job, from running while the Downloader is being destroyed.
        job_->reply->disconnect();
        job_->reply->abort();
        job_->reply->deleteLater();
    }
    // Drops the partial temporary file so the target file keeps its old contents.
    if (job_ && job_->file) job_->file->cancelWriting();
}

bool Downloader::Start(const std::string& url, const std::string& fileName, DownloadEvents events) {
    // Raises the old job's finished event with a failure before the new job exists.
    Abort();
    const QUrl qurl(QString::fromStdString(url), QUrl::StrictMode);
    if (!IsHttpUrl(qurl)) return false;

    auto job = std::make_unique<Job>();
    job->events = std::move(events);
    if (!fileName.empty()) {
        job->file = std::make_unique<QSaveFile>(QString::fromStdString(fileName));
        // A false return here raises no events; the Job is dropped along with its unopened file.
        if (!job->file->open(QIODevice::WriteOnly)) return false;
    }

    QNetworkRequest request(qurl);
    // Every check asks the server again.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    // Together with AlwaysNetwork and the no-cache header, this means the answer is neither taken
    // from nor stored in a cache.
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setRawHeader("Cache-Control", "no-cache");
    // The timeout is read when the request is made, so a later SetTransferTimeout only affects the
    // next download.
    request.setTransferTimeout(timeoutMs_);
    // Follows redirects except those that go from https to http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);

    QNetworkReply* reply = manager_->get(request);
    job->reply = reply;
    Job* j = job.get();
    // job_ must be set before any signal can fire, because the finished lambda compares j with
    // job_.get() and then resets it.
    job_ = std::move(job);

    // With the reply as the context object, these connections go away when the reply is deleted.
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [j] {
        if (!j->connected) {
            j->connected = true;
            if (j->events.connected) j->events.connected();
        }
    });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [this, j] {
        const QByteArray chunk = j->reply->readAll();
        j->received += chunk.size();
        // Exactly maxBytes_ bytes are still accepted: with maxBytes_ 100, chunks of 60 and 50 give
        // 110 and abort the reply, and the 50 bytes are never stored.
        if (j->received > maxBytes_) {
            j->tooLong = true;
            j->reply->abort();
            return;
        }
        if (j->file) {
            if (j->file->write(chunk) != chunk.size()) j->writeFailed = true;
        } else {
            j->body += chunk;
        }
    });
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [j](qint64 done, qint64 total) {
        if (j->events.progress) j->events.progress(done, total);
    });
    // Runs once per reply, after success, after a network error or timeout, or synchronously from
    // abort.
    QObject::connect(reply, &QNetworkReply::finished, reply, [this, j] {
        QNetworkReply* r = j->reply;
        const QByteArray rest = r->isOpen() ? r->readAll() : QByteArray();  // an aborted reply is closed
        if (j->file) {
            if (!rest.isEmpty() && j->file->write(rest) != rest.size()) j->writeFailed = true;
        } else {
            j->body += rest;
        }
        std::string error;
        // Checked first because the abort it caused also sets a network error, which would
        // otherwise hide the real reason.
        if (j->tooLong) error = "the answer is too long";
        const int status = r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // The first cause found wins, in this order: too long, network error, status outside 200
        // to 299, then a failed write.
        if (!error.empty()) {
        } else if (r->error() != QNetworkReply::NoError)
            error = r->errorString().toStdString();
        else if (status < 200 || status >= 300)
            error = "HTTP status " + std::to_string(status);
        else if (j->writeFailed)
            error = "the file could not be written";
        // The file is committed only when nothing failed; otherwise cancelWriting leaves the
        // target untouched.
        if (j->file) {
            // The flush on its own: commit does not see a failure of its own flush (Qt 6.4).
            if (error.empty() && !(j->file->flush() && j->file->commit())) error = "the file could not be written";
            if (!error.empty()) j->file->cancelWriting();
        }
        // deleteLater and not delete, because this lambda is running inside one of the reply's own
        // signals.
        r->deleteLater();
        // The job may be replaced from inside the event; keep what it needs.
        DownloadEvents events = j->events;
        // lastBody_ takes the in-memory body only while this Job is still the current one.
        if (job_.get() == j) lastBody_ = std::move(j->body);
        job_.reset();
        // The copy of events outlives the reset, so the callback can safely call Start or Abort.
        if (events.finished) events.finished(error.empty(), error);
    });
    return true;
}

// Blocks its caller, but windows keep repainting because events are processed while it waits; the
// callback writes into locals that live until done is set.
bool Downloader::Download(const std::string& url, const std::string& fileName,
                          const std::function<void(int64_t, int64_t)>& progress, std::string* error) {
    bool done = false, ok = false;
    std::string why;
    DownloadEvents events;
    events.progress = progress;
    // Captures by reference; this is sound only because the loop below does not return before the
    // lambda has set done.
    events.finished = [&](bool success, const std::string& e) {
        done = true;
        ok = success;
        why = e;
    };
    if (!Start(url, fileName, events)) {
        if (error) *error = "the address or the file cannot be used";
        return false;
    }
    // Keeps the windows alive while the body arrives.
    while (!done) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    // why is empty on success, so a success clears *error.
    if (error) *error = why;
    return ok;
}

bool Downloader::Fetch(const std::string& url, std::string& body, std::string* error) {
    // Cleared first so a body left from an earlier Fetch can never be returned.
    lastBody_.clear();
    if (!Download(url, {}, {}, error)) return false;
    // An empty fileName in Download keeps the body in memory, and the finished lambda has moved it
    // into lastBody_.
    body.assign(lastBody_.constData(), static_cast<size_t>(lastBody_.size()));
    return true;
}

void Downloader::Abort() {
    // After abort the finished lambda has already reset job_, so this reset only matters when
    // there was no reply.
    if (job_ && job_->reply) job_->reply->abort();  // finished runs and ends the job
    job_.reset();
}

bool Downloader::Busy() const { return job_ != nullptr; }

void Downloader::PurgeCache() {
    // Drops cached credentials and open connections, so the next request logs in and connects
    // again.
    manager_->clearAccessCache();
    manager_->clearConnectionCache();
}

}  // namespace net
