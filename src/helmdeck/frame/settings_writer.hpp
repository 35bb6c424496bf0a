#pragma once
// The thread that writes the settings file behind the window: it is handed
// the whole file's text and writes only the newest text it holds, so a burst
// of changes (page switches) costs one write and the window thread never
// waits for the disk. A write goes through the caller's write function (the
// store file's atomic writer), so the file on disk is always one whole
// version.
//
// `flush` waits until the text handed last is on disk and rethrows the
// failure of a write made since the failure was last reported; `idle`
// waits without rethrowing. The thread starts with the first text and ends with the
// writer, after writing what it still holds.

#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace helmdeck {

class SettingsWriter {
public:
    using WriteText = std::function<void(const std::string& text)>;

    explicit SettingsWriter(WriteText write);
    ~SettingsWriter();

    SettingsWriter(const SettingsWriter&) = delete;
    SettingsWriter& operator=(const SettingsWriter&) = delete;

    // Hands the file's whole text over; an older text not yet written is dropped.
    void write_later(std::string text);
    // Drops the text not yet written (a newer one is written by the caller)
    // and waits until no write is under way.
    void drop_pending();
    // Waits until nothing is pending or being written.
    void idle();
    // As idle, then rethrows the failure of a background write, once.
    void flush();
    // Rethrows the failure of a background write made so far, once, without waiting.
    void rethrow_failure();

private:
    void run();

    WriteText write_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable done_;
    std::optional<std::string> pending_;
    bool writing_ = false;
    bool stopping_ = false;
    std::exception_ptr failure_;
    std::thread thread_;  // started by the first write_later
};

}  // namespace helmdeck
